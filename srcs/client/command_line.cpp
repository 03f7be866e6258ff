#include "command_line.hpp"

#include <climits>
#include <span>

#include "protocol.h"
#include "wording.hpp"

namespace client {

namespace {

constexpr drevla::Option options[] = {
	{'f', "file", "FILE",
		"send the bytes of FILE exactly, its last newline included (- for standard "
		"input); read whole before the first signal"},
	{'p', "plain", nullptr,
		"the plain protocol: kill, one second after every signal, nothing asked and no "
		"answers, for a receiver of the plain protocol"},
	{'8', "eight-bit", nullptr,
		"eight bits a byte, bit 7 first: any byte, UTF-8 text and NUL too ({./decode} -8 "
		"reads them)"},
	{'q', "quiet", nullptr,
		"no trace on standard output; the errors, the refusals and, on a terminal, the "
		"progress line stay"},
};
constexpr const char *operands[] = {"PID MESSAGE", "-f FILE PID"};

}  // namespace

const drevla::Syntax syntax = {"client", options, operands,
	R"({client} carries a message to a running server, one signal a bit: SIGUSR1
for a 1, SIGUSR2 for a 0, bits 6 down to 0 of every byte, highest first.
PID is the server's, the first line of its output; the message is MESSAGE,
or the bytes of FILE.  On standard output it traces every byte: the byte,
its value in decimal and in binary, a newline, then its bit digits, each
written just before its signal leaves.  On a terminal the trace shows a
control byte or a byte of 0x80 or more as \xNN, and each byte's digits end
with a newline of their own; anywhere else it is the bytes exactly.

First the client asks the server for the message's turn with a SIGURG,
whose default action is to be ignored; an eight-bit message says so in its
question.  A process that does not answer is sent nothing else: the client
says why, status 1.  It waits half a second for a process that does not
take SIGURG (use -p for a receiver of the plain protocol), and 5 seconds
for one that takes it as a server does.  A server that serves another
client answers busy: the client waits its turn, saying on a terminal which
process it waits for, and the server tells it when the turn comes; clients
are served in the order they asked.  Every signal goes through a pidfd of
the server, so a process that takes its pid after it has gone is sent
nothing.  Each bit is queued with a value and sent again until the server
has answered it, so the message arrives once, in order and in one piece,
or the client fails with status 1; a server that answers takes thousands
of bytes a second.  The end of the message hands the server back to the
next client.  On a terminal, standard error shows the progress of a
transfer longer than a second when the trace goes elsewhere or, with -q,
is not written; with TERM dumb or unset, it is drawn without escape
sequences.

It refuses, before the first signal, a pid that is not decimal digits from
1 to 2147483647, its own pid, a file it cannot read, and without -8 a byte
of 0x80 or more; with -p, a process that does not take both user signals.
A message is at most 16 MiB (16777216 bytes): longer input is refused.
Once a byte has begun it is finished: Ctrl-C, SIGTERM and SIGHUP end the
client after the byte under way, with one line on standard error that
counts the bytes sent; a second one ends it at once.  On a terminal, the
first one says at once which byte is being finished.  Either way the client
hands the server back and ends by that signal, as if it had not caught it,
so that a shell loop or make stops too.

Options come before the pid and may be combined (-p8); "--" ends them.  An
option the client does not know is named on standard error, followed by the
usage lines.  With a wrong number of operands, the client writes only its
line "usage: {./client} [server pid] [message]" on standard output; with more
than two, standard error first says that a message with spaces must be
quoted.
)",
	R"(  0        the whole message was signalled, every bit answered
  1        the pid, the file or the message was refused, the process does
           not answer, or a signal could not be sent
  2        a wrong number of arguments, an unknown option, or a message
           given with -f
  128 + n  as a shell shows an end by signal n: interrupted after a whole
           byte, or while waiting for the server
)"};

std::string bare_usage()
{
	return "usage: " + drevla::command_name(syntax.name) + " [server pid] [message]\n";
}

CommandLine parse_command_line(int ac, char **av)
{
	CommandLine line;
	drevla::Arguments arguments = drevla::parse(syntax, ac, av);
	if (arguments.asked != drevla::Asked::run) {
		line.action = arguments.asked == drevla::Asked::help ? Action::help
			: arguments.asked == drevla::Asked::version  ? Action::version
								     : Action::usage;
		line.error = arguments.error;
		return line;
	}
	Options &chosen = line.request.options;
	for (const drevla::Given &given : arguments.options) {
		if (given.letter == 'f')
			line.request.file = given.value;
		chosen.plain = chosen.plain || given.letter == 'p';
		chosen.quiet = chosen.quiet || given.letter == 'q';
		if (given.letter == '8')
			chosen.bits = protocol::eight_bits;
	}
	std::span<char *const> operands = arguments.operands;
	if (line.request.file && operands.size() >= 2) {
		line.action = Action::usage;
		line.error = message_and_file();
	} else if (!line.request.file && operands.size() > 2) {
		line.error = unquoted_message();
	}
	if (operands.size() != (line.request.file ? 1u : 2u))
		return line;
	line.action = Action::send;
	line.request.pid_text = operands[0];
	line.request.pid = parse_pid(operands[0]);
	if (!line.request.file)
		line.request.message = operands[1];
	return line;
}

int answer(const CommandLine &command)
{
	switch (command.action) {
	case Action::help:
		return drevla::print_help(syntax);
	case Action::version:
		return drevla::print_version();
	case Action::usage:
		return drevla::refuse(syntax, command.error);
	default:
		if (!command.error.empty())
			drevla::report(command.error);
		return drevla::print(bare_usage(), drevla::exit_usage);
	}
}

// Anything but plain digits would reach kill() as 0 (the caller's own
// process group), a negative number (-1: every process the user may signal;
// other values: a process group) or a value wrapped around.
std::optional<pid_t> parse_pid(std::string_view text)
{
	long long value = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return std::nullopt;
		value = value * 10 + (c - '0');
		if (value > INT_MAX)
			return std::nullopt;
	}
	if (value == 0)
		return std::nullopt;
	return static_cast<pid_t>(value);
}

}  // namespace client
