// Linked into quick_client, the client of the tests, with
// -Wl,--wrap=kill -Wl,--wrap=pidfd_open -Wl,--wrap=pidfd_send_signal
// -Wl,--wrap=sigtimedwait -Wl,--wrap=clock_nanosleep.
//
// kill: every call is logged as "pid signal result\n" on the descriptor named
// by KIV_KILL_LOG_FD, if set.  A pid of 0 or below, or one other than
// KIV_ONLY_PID when that is set, aborts the client before any signal leaves,
// so that a broken pid check cannot reach the test's own process group, every
// process of the user, or init.
//
// pidfd_open: guarded as kill is; the pid is kept to name the pidfd's
// signals.  pidfd_send_signal: logged as kill is, under that pid, and as
// "pid signal result queued value\n" when it carries a value, with
// " upper U" before the newline when the value's upper half is not 0.
//
// sigtimedwait: KIV_DROP_ANSWER=n makes the nth answer the client receives
// vanish, as an answer lost on its way would: the call reports a timeout.
//
// KIV_STOP_AFTER=n: the client stops itself (SIGSTOP) right after its nth
// bit signal to the server, so that a test can act in the middle of a byte.
// KIV_STOP_AT_ANSWER=n: the client stops itself once it has taken the
// answer to its nth bit, before its next signal: nothing of the transfer is
// then pending anywhere.
//
// clock_nanosleep: instead of the protocol's second, waits until the last process
// signalled is back asleep with no user signal pending, that is until its
// handler has written the digit.  Two signals of one kind therefore never
// meet at the server and digits never overtake each other, however loaded
// the machine, and a message of n bytes takes milliseconds instead of 7n
// seconds.
//
// The client names itself by its file's name; quick_client stands for the
// client, whose lines the tests read, and runs as "client".
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <unistd.h>

#include "proc.hpp"
#include "protocol.h"

extern "C" {
int __real_kill(pid_t pid, int sig);
int __wrap_kill(pid_t pid, int sig);
int __real_pidfd_open(pid_t pid, unsigned int flags);
int __wrap_pidfd_open(pid_t pid, unsigned int flags);
int __real_pidfd_send_signal(int pidfd, int sig, siginfo_t *info, unsigned int flags);
int __wrap_pidfd_send_signal(int pidfd, int sig, siginfo_t *info, unsigned int flags);
int __real_sigtimedwait(const sigset_t *set, siginfo_t *info, const timespec *timeout);
int __wrap_sigtimedwait(const sigset_t *set, siginfo_t *info, const timespec *timeout);
int __wrap_clock_nanosleep(clockid_t clock, int flags, const timespec *request, timespec *remain);
}

namespace {

pid_t last_signalled = 0;
pid_t pidfd_pid = 0;  // of the last pidfd opened
long signals_sent = 0;

// After every signal to the server.
void maybe_stop()
{
	const char *after = std::getenv("KIV_STOP_AFTER");
	if (++signals_sent == (after != nullptr ? std::atol(after) : 0))
		raise(SIGSTOP);
}

void log_kill(pid_t pid, int sig, int result, const std::string &extra = "")
{
	const char *fd_text = std::getenv("KIV_KILL_LOG_FD");
	if (fd_text == nullptr)
		return;
	std::string line = std::to_string(pid) + " " + std::to_string(sig) + " "
		+ std::to_string(result) + extra + "\n";
	ssize_t ignored = write(std::atoi(fd_text), line.data(), line.size());
	(void)ignored;
}

// True while pid has a user signal pending (the SigPnd and ShdPnd masks of
// /proc/<pid>/status) or is running, its handler not yet back in pause();
// false once it sleeps with nothing pending, is stopped, or is gone.  One
// reading of the file, so that the state and the masks are of one moment.
bool is_busy(pid_t pid)
{
	using kiv_test::signal_bit;
	kiv_test::Status status(pid);
	std::string state = status.field("State");
	unsigned long long pending = status.mask("SigPnd") | status.mask("ShdPnd");
	return state == "R"
		|| (state == "S" && (pending & (signal_bit(SIGUSR1) | signal_bit(SIGUSR2))) != 0);
}

// A pid of 0 or below, or not the one the test allows: the client ends
// before anything leaves.
void guard(pid_t pid, int sig, const std::string &extra = "")
{
	const char *only = std::getenv("KIV_ONLY_PID");
	if (pid <= 0 || (only != nullptr && pid != std::atoi(only))) {
		log_kill(pid, sig, -1, extra);
		std::abort();
	}
}

}  // namespace

extern "C" int __wrap_kill(pid_t pid, int sig)
{
	guard(pid, sig);
	int result = __real_kill(pid, sig);
	int error = errno;
	log_kill(pid, sig, result);
	errno = error;
	return result;
}

extern "C" int __wrap_pidfd_open(pid_t pid, unsigned int flags)
{
	guard(pid, 0, " pidfd");
	pidfd_pid = pid;
	return __real_pidfd_open(pid, flags);
}

extern "C" int __wrap_pidfd_send_signal(int pidfd, int sig, siginfo_t *info, unsigned int flags)
{
	int result = __real_pidfd_send_signal(pidfd, sig, info, flags);
	int error = errno;
	std::string value;
	if (info != nullptr) {
		std::uint32_t upper = protocol::upper_of(info->si_value);
		value = " queued " + std::to_string(info->si_value.sival_int)
			+ (upper != 0 ? " upper " + std::to_string(upper) : "");
	}
	log_kill(pidfd_pid, sig, result, value);
	if (sig != 0) {
		last_signalled = pidfd_pid;
		if (sig == SIGUSR1 || sig == SIGUSR2)
			maybe_stop();
	}
	errno = error;
	return result;
}

extern "C" int __wrap_sigtimedwait(const sigset_t *set, siginfo_t *info, const timespec *timeout)
{
	static long answers = 0;
	static long bit_answers = 0;
	int result = __real_sigtimedwait(set, info, timeout);
	const char *drop = std::getenv("KIV_DROP_ANSWER");
	if (result == SIGUSR1 && drop != nullptr && ++answers == std::atol(drop)) {
		errno = EAGAIN;
		return -1;
	}
	const char *stop = std::getenv("KIV_STOP_AT_ANSWER");
	if (result == SIGUSR1 && stop != nullptr && signals_sent > 0
		&& ++bit_answers == std::atol(stop))
		raise(SIGSTOP);
	return result;
}

extern "C" int __wrap_clock_nanosleep(clockid_t clock, int flags, const timespec *request,
	timespec *remain)
{
	const timespec step = {0, 200000};  // 0.2 ms
	const int give_up = 25000;          // steps, 5 s: a server that never settles
	                                    // must not hang the client

	(void)clock;
	(void)flags;
	(void)request;
	(void)remain;
	for (int i = 0; i < give_up && is_busy(last_signalled); i++)
		nanosleep(&step, nullptr);
	return 0;
}

// glibc calls the functions of .init_array with main's arguments, before
// main.
__attribute__((constructor)) static void run_as_client(int, char **argv, char **)
{
	static char name[] = "client";
	argv[0] = name;
}
