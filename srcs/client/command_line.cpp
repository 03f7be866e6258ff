#include "command_line.hpp"

#include <climits>
#include <cstring>
#include <getopt.h>

namespace client {

const std::string_view usage_text = "usage: ./client [server pid] [message]\n";

const std::string_view help_text = R"(usage: ./client [-p] [-8] [server pid] [message]
usage: ./client [-p] [-8] -f FILE [server pid]
usage: ./client -h | --help | --version
client carries a message to a running server, one signal a bit: SIGUSR1
for a 1, SIGUSR2 for a 0, bits 6 down to 0 of every byte, highest first.
On standard output it traces every byte: the byte, its value in decimal
and in binary, a newline, then its bit digits, each written just before its
signal leaves.  On a terminal the trace shows a control byte or a byte of
0x80 or more as \xNN, and each byte's digits end with a newline of their
own; anywhere else it is the bytes exactly.

First the client asks the server for the message's turn with a SIGURG,
whose default action is to be ignored.  A process that does not answer
within half a second is sent nothing else: the client says why, status 1
(use -p for a receiver of the plain protocol).  A server that serves
another client answers busy: the client waits its turn, saying on a
terminal which process it waits for, and the server tells it when the turn
comes; clients are served in the order they asked.  Then each bit is
queued with sigqueue and sent again until the server has answered it, so
the message arrives once, in order and in one piece, or the client fails
with status 1; a server that answers takes thousands of bytes a second.
The end of the message hands the server back to the next client.  On a
terminal, standard error shows the progress of a transfer longer than a
second when the trace goes elsewhere or, with -q, is not written; with TERM
dumb or unset, it is drawn without escape sequences.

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
usage line.

Options:
  -f, --file=FILE  send the bytes of FILE exactly, its last newline
                   included (- for standard input); read whole before the
                   first signal
  -p, --plain      the plain protocol: kill, one second after every signal,
                   nothing asked and no answers, for a receiver of the
                   plain protocol
  -8, --eight-bit  eight bits a byte, bit 7 first: any byte, UTF-8 text and
                   NUL too (decode -8 reads them)
  -h, --help       show this help and exit
      --version    show the version and exit

Exit status:
  0        the whole message was signalled, every bit answered
  1        the pid, the file or the message was refused, the process does
           not answer, or a signal could not be sent
  2        a wrong number of arguments, an unknown option, or a message
           given with -f
  128 + n  as a shell shows an end by signal n: interrupted after a whole
           byte, or while waiting for the server
)";

namespace {

// ':' first: a missing value is told apart from an unknown option.
constexpr const char *short_options = "+:p8qhf:";
constexpr int version_option = 'v';  // --version has no short form
constexpr option long_options[] = {{"file", required_argument, nullptr, 'f'},
	{"plain", no_argument, nullptr, 'p'}, {"eight-bit", no_argument, nullptr, '8'},
	{"quiet", no_argument, nullptr, 'q'}, {"help", no_argument, nullptr, 'h'},
	{"version", no_argument, nullptr, version_option}, {nullptr, 0, nullptr, 0}};

// What getopt_long refused.  ':' is an option without its value (only -f
// takes one).  Otherwise optopt is the short option it did not know, 0
// for a long option it did not know, and the option's own value for a long
// option given a value; in the last two cases the whole argument is the one
// before optind.
std::string refused_option(char **av, int opt)
{
	if (opt == ':') {
		std::string_view given = av[optind - 1];
		return "option " + drevla::quoted(given.starts_with("--") ? given : "-f")
			+ " needs a file name (- for standard input)";
	}
	for (const option &o : long_options) {
		if (o.name != nullptr && optopt == o.val)
			return "option " + drevla::quoted(av[optind - 1]) + " takes no value";
	}
	if (optopt == 0)
		return "unrecognized option " + drevla::quoted(av[optind - 1]);
	return "unrecognized option " + drevla::quoted(std::string{'-', static_cast<char>(optopt)});
}

}  // namespace

CommandLine parse_command_line(int ac, char **av)
{
	CommandLine line;
	optind = 0;  // glibc: start afresh
	opterr = 0;
	for (int opt; (opt = getopt_long(ac, av, short_options, long_options, nullptr)) != -1;) {
		switch (opt) {
		case 'f':
			line.request.file = optarg;
			break;
		case 'p':
			line.request.options.plain = true;
			break;
		case '8':
			line.request.options.bits = protocol::eight_bits;
			break;
		case 'q':
			line.request.options.quiet = true;
			break;
		case 'h':
			line.action = Action::help;
			return line;
		case version_option:
			line.action = Action::version;
			return line;
		default:
			line.error = refused_option(av, opt);
			return line;
		}
	}
	int operands = ac - optind;
	if (line.request.file && operands == 2)
		line.error = "a message and -f together: give one of them";
	if (operands != (line.request.file ? 1 : 2))
		return line;
	line.action = Action::send;
	line.request.pid_text = av[optind];
	line.request.pid = parse_pid(av[optind]);
	if (!line.request.file)
		line.request.message = av[optind + 1];
	return line;
}

int answer(const CommandLine &command)
{
	if (command.action == Action::help)
		return drevla::print(help_text, drevla::exit_ok);
	if (command.action == Action::version)
		return drevla::print_version("client");
	if (!command.error.empty())
		drevla::report("client", command.error);
	return drevla::print(usage_text, drevla::exit_usage);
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
