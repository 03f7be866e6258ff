// server: announces its pid, then echoes every SIGUSR1 as "1" and every
// SIGUSR2 as "0" on standard output, until something ends it from outside or
// its output can no longer be written.
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "drevla.h"

namespace {

// Exit statuses (drevla.h), as the help text lists them.
using drevla::exit_failure;
using drevla::exit_ok;

constexpr std::string_view help = R"(usage: ./server
usage: ./server -h | --help | --version
server announces its pid on the first line of standard output, then writes
one digit for every user signal it receives: "1" for SIGUSR1, "0" for
SIGUSR2, with no separator and no newline, in the order the signals are
taken.  It runs until something ends it from outside; other arguments are
ignored.

Options:
  -h, --help     show this help and exit
      --version  show the version and exit

Exit status:
  0  --help or --version
  1  a handler could not be installed, or the pid line or a digit could not
     be written (standard output closed, full, or a pipe whose reader has
     gone)
)";

// "server: " what ": " the system's reason, as one write.  Safe in a handler:
// strerrordesc_np reads a table, with no locale and no allocation.
[[noreturn]] void die(const char *what, int error)
{
	char line[256];
	size_t n = 0;
	const char *reason = strerrordesc_np(error);
	for (const char *part :
		{"server: ", what, ": ", reason != nullptr ? reason : "unknown error"}) {
		for (; *part != '\0' && n < sizeof line - 1; part++)
			line[n++] = *part;
	}
	line[n++] = '\n';
	ssize_t ignored = write(STDERR_FILENO, line, n);
	(void)ignored;
	_exit(exit_failure);
}

// The output is the server's whole job: a digit that cannot be written ends
// it, rather than leave a stream with a hole in it.
void write_digit(char digit)
{
	ssize_t n;
	while ((n = write(STDOUT_FILENO, &digit, 1)) < 0 && errno == EINTR) {
	}
	if (n != 1)
		die("cannot write a digit", n < 0 ? errno : EIO);
}

// errno belongs to the interrupted code, so it is given back as found.
void sig_handler_1(int sig_num)
{
	int saved = errno;
	(void)sig_num;
	write_digit('1');
	errno = saved;
}

void sig_handler_2(int sig_num)
{
	int saved = errno;
	(void)sig_num;
	write_digit('0');
	errno = saved;
}

// Persistent and restarting; both user signals are blocked while either
// handler runs, so that the digits come out in the order the signals were
// taken.
bool install(int sig, void (*handler)(int), const sigset_t &user_signals)
{
	struct sigaction action {};

	action.sa_handler = handler;
	action.sa_flags = SA_RESTART;
	action.sa_mask = user_signals;
	return sigaction(sig, &action, nullptr) == 0;
}

}  // namespace

// Arguments other than those of the help are ignored.  The handlers are in place before the pid is
// announced, since a client may signal as soon as it reads the pid line; a
// signal that comes during the announcement waits until its newline.  A
// reader that has gone makes a write fail with EPIPE instead of killing the
// server silently.
int main(int ac, char **av)
{
	if (ac >= 2 && (std::string_view(av[1]) == "-h" || std::string_view(av[1]) == "--help"))
		return drevla::print(help, exit_ok);
	if (ac >= 2 && std::string_view(av[1]) == "--version")
		return drevla::print_version("server");

	sigset_t user_signals;
	sigemptyset(&user_signals);
	sigaddset(&user_signals, SIGUSR1);
	sigaddset(&user_signals, SIGUSR2);

	signal(SIGPIPE, SIG_IGN);
	sigprocmask(SIG_BLOCK, &user_signals, nullptr);
	if (!install(SIGUSR1, sig_handler_1, user_signals))
		die("cannot install the handler of SIGUSR1", errno);
	if (!install(SIGUSR2, sig_handler_2, user_signals))
		die("cannot install the handler of SIGUSR2", errno);
	errno = 0;
	if (kiv_printf("%i\n", getpid()) < 0)
		die("cannot write the pid line", errno != 0 ? errno : EIO);
	sigprocmask(SIG_UNBLOCK, &user_signals, nullptr);
	for (;;)
		pause();
}
