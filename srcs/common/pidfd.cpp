#include "pidfd.hpp"

#include <poll.h>
#include <unistd.h>
// glibc 2.36 declares these C functions without extern "C".
extern "C" {
#include <sys/pidfd.h>
}

namespace drevla {

int open_pidfd(pid_t pid)
{
	return pidfd_open(pid, 0);
}

int signal_pidfd(int pidfd, int sig)
{
	return pidfd_send_signal(pidfd, sig, nullptr, 0);
}

int queue_pidfd(int pidfd, int sig, sigval value)
{
	siginfo_t info{};
	info.si_signo = sig;
	info.si_code = SI_QUEUE;
	info.si_pid = getpid();
	info.si_uid = getuid();
	info.si_value = value;
	return pidfd_send_signal(pidfd, sig, &info, 0);
}

// A poll that fails (it cannot with no wait, short of EINTR) leaves the
// process taken as there: the caller looks again.
bool pidfd_gone(int pidfd)
{
	if (pidfd < 0)
		return true;
	pollfd exited = {pidfd, POLLIN, 0};
	return poll(&exited, 1, 0) > 0;
}

}  // namespace drevla
