// server: announces its pid, then echoes every SIGUSR1 as "1" and every
// SIGUSR2 as "0" on standard output, until something ends it from outside.
#include <cerrno>
#include <cstring>
#include <string>

#include "drevla.h"

namespace {

// Exit status; the server never ends by itself otherwise.
constexpr int exit_failure = 1;  // a handler could not be installed

// Handlers write one byte with write(2) and nothing else; errno is the
// interrupted code's, so it is given back as found.
void sig_handler_1(int sig_num)
{
	int saved = errno;
	(void)sig_num;
	kiv_putnbr(1);
	errno = saved;
}

void sig_handler_2(int sig_num)
{
	int saved = errno;
	(void)sig_num;
	kiv_putnbr(0);
	errno = saved;
}

// Persistent, restarting, and holding its own signal pending while it runs,
// so that each handler writes its digit whole and in order.
bool install(int sig, void (*handler)(int))
{
	struct sigaction action {};

	action.sa_handler = handler;
	action.sa_flags = SA_RESTART;
	sigemptyset(&action.sa_mask);
	sigaddset(&action.sa_mask, sig);
	return sigaction(sig, &action, nullptr) == 0;
}

int fail_install(const char *name)
{
	int error = errno;
	std::string line = std::string("server: cannot install the handler of ") + name + ": "
		+ std::strerror(error) + "\n";
	ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
	(void)ignored;
	return exit_failure;
}

}  // namespace

// Arguments are ignored.  The handlers are in place before the pid is
// announced, since a client may signal as soon as it reads the pid line; a
// signal that comes during the announcement waits until its newline.
int main()
{
	sigset_t user_signals;
	sigemptyset(&user_signals);
	sigaddset(&user_signals, SIGUSR1);
	sigaddset(&user_signals, SIGUSR2);

	sigprocmask(SIG_BLOCK, &user_signals, nullptr);
	if (!install(SIGUSR1, sig_handler_1))
		return fail_install("SIGUSR1");
	if (!install(SIGUSR2, sig_handler_2))
		return fail_install("SIGUSR2");
	kiv_printf("%i\n", getpid());
	sigprocmask(SIG_UNBLOCK, &user_signals, nullptr);
	for (;;)
		pause();
}
