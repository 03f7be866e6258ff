// server: announces its pid, installs the handler of its three signals
// (holding.cpp), and waits; the handler does the rest.
#include <cerrno>
#include <csignal>
#include <optional>

#include "arguments.hpp"
#include "drevla.h"
#include "holding.hpp"
#include "messages.hpp"
#include "options.hpp"
#include "output.hpp"
#include "protocol.h"

namespace {

// The signals the handler takes, and the error line if it cannot take one.
struct Handled {
	int sig;
	const char *cannot_install;
};
constexpr Handled handled_signals[] = {
	{SIGUSR1, "cannot install the handler of SIGUSR1"},
	{SIGUSR2, "cannot install the handler of SIGUSR2"},
	{protocol::question_signal, "cannot install the handler of SIGURG"},
};

constexpr drevla::Option options[] = {
	{'t', "text", nullptr,
		"one record a message, its sender's pid and its text, instead of the digits"},
};
constexpr const char *operands[] = {""};

constexpr drevla::Syntax syntax = {"server", options, operands,
	R"help({server} announces its pid on the first line of standard output, then writes
one digit for every user signal it receives: "1" for SIGUSR1, "0" for
SIGUSR2, with no separator, in the order the signals are taken, and a
newline only where a message was cut (below).  On a terminal the first line
says what it is: "{server} 4242: waiting for messages".  It runs until
something ends it from outside.

A signal sent with kill (from a shell, or by a client of the plain
protocol) is written as it comes and never answered; two such senders at
once interleave their digits.

A client of the acknowledged protocol queues its signals with sigqueue,
each carrying a tag and a counter that steps by one a signal, and sends
one message at a time.  It first asks with a SIGURG, which also says
whether its bytes have seven bits or eight: when no other client holds the
server, it is granted the server by a SIGUSR1 carrying the value of its
question.  When another client holds it, the answer is busy: a SIGUSR2
carrying the holder's pid; up to 64 such clients wait, each granted its
turn, in the order they asked, when the holder is done.  The holder's bits
are answered with a SIGUSR1 carrying the same value; a bit sent again with
the last value is answered without a second digit, and a tagged bit from
any other client is answered busy and not written.  At the end the holder
hands the server back with a SIGURG of another tag and the next counter
value, answered the same way.  A holder that has exited without handing it
back no longer holds the server.  While a holder exists, a user signal that
arrives without its sender (a full signal queue takes away what a queued
signal carries) is neither written nor answered: the holder sends it again.

The holder's digits are written a byte at a time, once its byte is whole.
Where a holder's turn ends inside a byte (it exited, or handed back early)
the digits of that byte are dropped and a newline is written in their
place, as it is where a holder exited without handing back: the next
message begins on a byte boundary.

With --text the server writes, instead of digits, one line a message: the
sender's pid, a colon and the message's text, "4243: Hello, world", its
bytes of seven or eight bits as its question said.  Control bytes and bytes
of 0x80 or more that are not valid UTF-8 are shown as a backslash, an x and
two hexadecimal digits, and a backslash as two backslashes.  A message cut
short says where, "4250 (cut after byte 3): Hel".  The bits of plain
senders, which carry no sender, are gathered into a record of their own,
"plain: Hi", in bytes of seven bits; it ends when no plain bit has come for
3 seconds, or when a client is granted its turn, and is marked cut when it
ends inside a byte.  A message of more than 4096 bytes is written in lines
of 4096, each but the last marked "(continues)" after the pid.
)help",
	R"(  0  --help or --version
  1  a handler could not be installed, or the pid line, a digit or a record
     could not be written (standard output closed, full, or a pipe whose
     reader has gone)
  2  an argument that the server does not take
)"};

// The options in chosen, or the status of a command line that starts no
// server.
std::optional<int> read_command_line(int ac, char **av, server::Options &chosen)
{
	drevla::Arguments arguments = drevla::parse(syntax, ac, av);
	if (arguments.asked != drevla::Asked::run)
		return drevla::answer(syntax, arguments);
	if (!arguments.operands.empty())
		return drevla::refuse(syntax,
			"unexpected argument " + drevla::quoted(arguments.operands[0]));
	for (const drevla::Given &given : arguments.options)
		chosen.text = chosen.text || given.letter == 't';
	return std::nullopt;
}

// Persistent and restarting; the three signals are blocked while the
// handler runs, so that the digits come out in the order the signals were
// taken and the state is never used by two handlers at once.
bool install(int sig, const sigset_t &handled)
{
	struct sigaction action {};

	action.sa_sigaction = server::on_signal;
	action.sa_flags = SA_SIGINFO | SA_RESTART;
	action.sa_mask = handled;
	return sigaction(sig, &action, nullptr) == 0;
}

}  // namespace

// The handler is in place before the pid is announced, since a client may
// signal as soon as it reads the pid line; the signals wait, blocked, until
// the announcement is made, and are then taken only inside the wait.  A
// reader that has gone makes a write fail with EPIPE instead of killing the
// server silently.
int main(int ac, char **av)
{
	server::Options options;
	if (std::optional<int> status = read_command_line(ac, av, options))
		return *status;
	if (options.text)
		server::write_records();

	sigset_t handled;
	sigemptyset(&handled);
	for (const Handled &h : handled_signals)
		sigaddset(&handled, h.sig);

	signal(SIGPIPE, SIG_IGN);
	sigset_t unblocked;  // the mask of the wait: as inherited, the three let in
	sigprocmask(SIG_BLOCK, &handled, &unblocked);
	for (const Handled &h : handled_signals)
		sigdelset(&unblocked, h.sig);
	server::start_holding();
	for (const Handled &h : handled_signals) {
		if (!install(h.sig, handled))
			server::die(h.cannot_install, errno);
	}
	server::announce(drevla::program_name());
	server::serve(unblocked);
}
