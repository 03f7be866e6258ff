// A server of the acknowledged protocol for one client, with the rarer
// replies of a real server at the moments a test names, so that the
// client's handling of each can be tried.  It writes its pid and a newline,
// then the digit of each bit the first time its value comes; otherwise it
// answers as the server does: a question is granted, each bit and the
// hand-back answered with their value.
//
//   scripted_server [REPLY...]
//     unrecorded      the first question is answered busy and forgotten,
//                     as a server with its list of waiters full does: only
//                     a question asked again is granted
//     late-busy       the first question is answered busy; the question
//                     asked again is answered busy and granted while the
//                     client is stopped, so that the busy answer, late, is
//                     still pending when the client takes its grant
//     busy-bit N      the Nth bit is answered busy, once, and not written
//     deaf-hand-back  the first hand-back is not answered
//     unconfirmed     no hand-back is answered: the end of a message is
//                     never confirmed
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "protocol.h"

namespace {

struct Script {
	bool unrecorded = false;
	bool late_busy = false;
	long busy_bit = 0;
	bool deaf_hand_back = false;
	bool unconfirmed = false;
};

bool read_script(int ac, char **av, Script &script)
{
	for (int i = 1; i < ac; i++) {
		std::string word = av[i];
		if (word == "unrecorded")
			script.unrecorded = true;
		else if (word == "late-busy")
			script.late_busy = true;
		else if (word == "busy-bit" && i + 1 < ac)
			script.busy_bit = std::atol(av[++i]);
		else if (word == "deaf-hand-back")
			script.deaf_hand_back = true;
		else if (word == "unconfirmed")
			script.unconfirmed = true;
		else
			return false;
	}
	return true;
}

void reply(pid_t to, int sig, int value)
{
	sigqueue(to, sig, sigval{.sival_int = value});
}

void busy(pid_t to)
{
	reply(to, SIGUSR2, protocol::tagged(protocol::busy_tag, 0));
}

bool is_stopped(pid_t pid)
{
	std::string path = "/proc/" + std::to_string(pid) + "/stat";
	FILE *stat = std::fopen(path.c_str(), "r");
	if (stat == nullptr)
		return true;  // gone: nothing to wait for
	char line[512] = "";
	bool stopped = std::fgets(line, sizeof line, stat) != nullptr
		&& std::strstr(line, ") T ") != nullptr;
	std::fclose(stat);
	return stopped;
}

// Both replies pending at the client before it can take either: it takes
// SIGUSR1, the lower signal, first.
void late_busy_and_grant(pid_t to, int question)
{
	kill(to, SIGSTOP);
	while (!is_stopped(to))
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	busy(to);
	reply(to, SIGUSR1, question);
	kill(to, SIGCONT);
}

void digit(int sig)
{
	char c = sig == SIGUSR1 ? '1' : '0';
	ssize_t ignored = write(STDOUT_FILENO, &c, 1);
	(void)ignored;
}

}  // namespace

int main(int ac, char **av)
{
	Script script;
	if (!read_script(ac, av, script)) {
		std::fprintf(stderr,
			"usage: scripted_server [unrecorded] [late-busy] [busy-bit N] "
			"[deaf-hand-back] [unconfirmed]\n");
		return 2;
	}
	sigset_t set;
	sigemptyset(&set);
	for (int sig : {SIGUSR1, SIGUSR2, protocol::question_signal})
		sigaddset(&set, sig);
	sigprocmask(SIG_BLOCK, &set, nullptr);
	std::printf("%d\n", static_cast<int>(getpid()));
	std::fflush(stdout);

	long questions = 0, bits = 0, hand_backs = 0;
	unsigned last = 0;  // the counter of the last value granted or written
	for (;;) {
		siginfo_t info;
		int sig = sigwaitinfo(&set, &info);
		if (sig < 0 || info.si_code != SI_QUEUE)
			continue;
		pid_t from = info.si_pid;
		int value = info.si_value.sival_int;
		if (sig == protocol::question_signal && protocol::is_hand_back(value)) {
			if (!script.unconfirmed && !(script.deaf_hand_back && ++hand_backs == 1))
				reply(from, SIGUSR1, value);
		} else if (sig == protocol::question_signal) {
			questions++;
			last = protocol::counter_of(value);
			if ((script.unrecorded || script.late_busy) && questions == 1)
				busy(from);
			else if (script.late_busy && questions == 2)
				late_busy_and_grant(from, value);
			else
				reply(from, SIGUSR1, value);
		} else if (protocol::counter_of(value) == ((last + 1) & protocol::counter_mask)) {
			if (++bits == script.busy_bit) {
				busy(from);
				continue;
			}
			last = protocol::counter_of(value);
			digit(sig);
			reply(from, SIGUSR1, value);
		} else {
			reply(from, SIGUSR1, value);  // a bit sent again: its answer was lost
		}
	}
}
