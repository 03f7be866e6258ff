// Holds its user's queue of pending signals full: it blocks a real-time
// signal and queues it to itself until the kernel refuses one (EAGAIN), says
// "full N" (the signals it holds) on standard output, then holds them until
// its standard input has a byte or ends, and exits, which lets them all go.
// Meanwhile a signal queued to any process of the same user arrives without
// its sender and its value.
//
//   queue_filler [keep]
//     keep: while holding, it queues again at once whenever another
//           process's signal has been taken and left a place free, so
//           that two processes signalling each other, one signal at a
//           time, cannot pass their one place back and forth.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

bool input_has_come()
{
	pollfd p = {STDIN_FILENO, POLLIN, 0};
	return poll(&p, 1, 0) != 0;
}

}  // namespace

int main(int ac, char **av)
{
	bool keep = ac == 2 && std::strcmp(av[1], "keep") == 0;
	sigset_t held;
	sigemptyset(&held);
	sigaddset(&held, SIGRTMIN);
	sigprocmask(SIG_BLOCK, &held, nullptr);
	long count = 0;
	sigval value{};
	while (sigqueue(getpid(), SIGRTMIN, value) == 0)
		count++;
	if (errno != EAGAIN) {
		std::fprintf(stderr, "queue_filler: cannot queue a signal: %s\n",
			std::strerror(errno));
		return 1;
	}
	std::printf("full %ld\n", count);
	std::fflush(stdout);
	while (keep && !input_has_come())
		sigqueue(getpid(), SIGRTMIN, value);
	char c;
	while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
	}
	_exit(0);
}
