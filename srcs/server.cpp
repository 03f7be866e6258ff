// server: announces its pid, then echoes every SIGUSR1 as "1" and every
// SIGUSR2 as "0" on standard output, until something ends it from outside or
// its output can no longer be written.  A signal queued by a client with the
// protocol's tag is answered, once its digit is written, with a SIGUSR1 to
// the sender carrying the same value; nothing else is ever answered.
#include <cerrno>
#include <cstddef>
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

A signal that a client queued with the protocol's tag (sigqueue) is
answered, once its digit is written, with a SIGUSR1 to the sender carrying
the same value, so that the client sends its next bit at once instead of a
second later; the same value again from the same sender is answered without
a second digit.  A signal sent with kill, or without the tag, is only
echoed.  A tagged queued SIGURG, a client asking whether the server
answers, is answered the same way and writes nothing.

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

// The last value each sender's queued signals carried, so that a bit sent
// again (its answer was lost or late) is answered without a second digit.
// A client counts its bits up, so a value at most repeat_window behind the
// last one is a repeat; it can be more than one behind, since the kernel
// hands over SIGUSR1 before SIGUSR2 whatever order they came in, and a
// stale SIGUSR2 can be overtaken by the SIGUSR1s of the next bits.  Any
// other value is a new bit (or a new client that has the pid of an old one:
// it starts at an unpredictable value).  Handlers run one at a time, so the
// table needs no lock; a sender beyond its size takes the oldest slot.
struct Sender {
	pid_t pid;
	unsigned value;
};
constexpr std::size_t table_size = 64;
constexpr unsigned repeat_window = 1024;
Sender senders[table_size];
std::size_t next_slot = 0;

// True when pid sent value already; records it as the last otherwise.
bool is_repeat(pid_t pid, unsigned value)
{
	for (Sender &s : senders) {
		if (s.pid == pid) {
			unsigned behind = (s.value - value) & drevla::answer_counter_mask;
			if (behind < repeat_window)
				return true;
			s.value = value;
			return false;
		}
	}
	senders[next_slot] = {pid, value};
	next_slot = (next_slot + 1) % table_size;
	return false;
}

// Writes the digit, then answers a sender that asked for it: a signal queued
// with the protocol's tag, from a pid the kernel names.  A full signal queue
// delivers a SIGUSR1 with si_pid 0 and no value; answering pid 0 would
// signal the server's own process group, so it is never done.  errno belongs
// to the interrupted code, so it is given back as found.
void echo(char digit, const siginfo_t *info)
{
	int saved = errno;
	int value = info->si_value.sival_int;
	bool asks = info->si_code == SI_QUEUE && info->si_pid > 0 && drevla::is_tagged(value);

	if (!asks || !is_repeat(info->si_pid, static_cast<unsigned>(value)))
		write_digit(digit);
	if (asks)
		sigqueue(info->si_pid, SIGUSR1, info->si_value);
	errno = saved;
}

void sig_handler_1(int sig_num, siginfo_t *info, void *context)
{
	(void)sig_num;
	(void)context;
	echo('1', info);
}

void sig_handler_2(int sig_num, siginfo_t *info, void *context)
{
	(void)sig_num;
	(void)context;
	echo('0', info);
}

// A client asking whether this server answers: yes, and no digit.
void probe_handler(int sig_num, siginfo_t *info, void *context)
{
	int saved = errno;
	(void)sig_num;
	(void)context;
	if (info->si_code == SI_QUEUE && info->si_pid > 0
		&& drevla::is_tagged(info->si_value.sival_int))
		sigqueue(info->si_pid, SIGUSR1, info->si_value);
	errno = saved;
}

// Persistent and restarting; both user signals (and the probe) are blocked
// while any handler runs, so that the digits come out in the order the
// signals were taken and the table is never used by two handlers at once.
bool install(int sig, void (*handler)(int, siginfo_t *, void *), const sigset_t &handled)
{
	struct sigaction action {};

	action.sa_sigaction = handler;
	action.sa_flags = SA_SIGINFO | SA_RESTART;
	action.sa_mask = handled;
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

	sigset_t handled;
	sigemptyset(&handled);
	sigaddset(&handled, SIGUSR1);
	sigaddset(&handled, SIGUSR2);
	sigaddset(&handled, drevla::answer_probe);

	signal(SIGPIPE, SIG_IGN);
	sigprocmask(SIG_BLOCK, &handled, nullptr);
	if (!install(SIGUSR1, sig_handler_1, handled))
		die("cannot install the handler of SIGUSR1", errno);
	if (!install(SIGUSR2, sig_handler_2, handled))
		die("cannot install the handler of SIGUSR2", errno);
	if (!install(drevla::answer_probe, probe_handler, handled))
		die("cannot install the handler of SIGURG", errno);
	errno = 0;
	if (kiv_printf("%i\n", getpid()) < 0)
		die("cannot write the pid line", errno != 0 ? errno : EIO);
	sigprocmask(SIG_UNBLOCK, &handled, nullptr);
	for (;;)
		pause();
}
