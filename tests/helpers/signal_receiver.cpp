// Processes that receive the two user signals in other ways than the server,
// or not at all, for the tests of the client.  Each writes its pid and a
// newline once it is in the state its mode names, then waits for ever.
//
//   signal_receiver MODE
//     signal     handlers installed with signal(), digits as the server
//                writes them, no answer to anything (the plain receiver)
//     question   as signal, and SIGURG caught too, as a server catches it:
//                a server that never answers
//     sigwait    both signals blocked and taken with sigwaitinfo, digits
//     blocked    both signals blocked and never taken
//     usr1       SIGUSR1 caught, SIGUSR2 left to its default action
//     ignore     both ignored
//     default    both left to their default action, which ends the process
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void digit(int sig)
{
	char c = sig == SIGUSR1 ? '1' : '0';
	ssize_t ignored = write(STDOUT_FILENO, &c, 1);
	(void)ignored;
}

void ignore_question(int) {}

void announce()
{
	std::printf("%d\n", static_cast<int>(getpid()));
	std::fflush(stdout);
}

[[noreturn]] void wait_for_ever()
{
	for (;;)
		pause();
}

}  // namespace

int main(int ac, char **av)
{
	const char *mode = ac == 2 ? av[1] : "";
	sigset_t both;
	sigemptyset(&both);
	sigaddset(&both, SIGUSR1);
	sigaddset(&both, SIGUSR2);

	if (std::strcmp(mode, "signal") == 0 || std::strcmp(mode, "question") == 0) {
		signal(SIGUSR1, digit);
		signal(SIGUSR2, digit);
		if (mode[0] == 'q')
			signal(SIGURG, ignore_question);
	} else if (std::strcmp(mode, "sigwait") == 0 || std::strcmp(mode, "blocked") == 0) {
		sigprocmask(SIG_BLOCK, &both, nullptr);
	} else if (std::strcmp(mode, "usr1") == 0) {
		signal(SIGUSR1, digit);
	} else if (std::strcmp(mode, "ignore") == 0) {
		signal(SIGUSR1, SIG_IGN);
		signal(SIGUSR2, SIG_IGN);
	} else if (std::strcmp(mode, "default") != 0) {
		std::fprintf(stderr,
			"usage: signal_receiver "
			"signal|question|sigwait|blocked|usr1|ignore|default\n");
		return 2;
	}
	announce();
	if (std::strcmp(mode, "sigwait") != 0)
		wait_for_ever();
	for (;;) {
		siginfo_t info;
		if (sigwaitinfo(&both, &info) > 0)
			digit(info.si_signo);
	}
}
