#include "command_line.hpp"

#include <climits>
#include <cstring>
#include <getopt.h>

namespace client {

const std::string_view usage_text = "usage: ./client [server pid] [message]\n";

const std::string_view help_text = R"(usage: ./client [-p] [-8] [server pid] [message]
usage: ./client -h | --help | --version
client carries a message to a running server, one signal a bit: SIGUSR1
for a 1, SIGUSR2 for a 0, bits 6 down to 0 of every byte, highest first.
On standard output it traces every byte: the byte, its value in decimal
and in binary, a newline, then its bit digits, each written just before its
signal leaves.

Each bit is queued with sigqueue and the client waits, at most a second,
for the server's answer before the next: a server that answers takes
thousands of bytes a second, one that does not gets one bit a second, the
pace of the plain protocol.  A bit whose answer does not come from a server
that has answered before is sent again.  On a terminal, standard error
tells which pace applies and, when the trace goes elsewhere, shows the
progress of a transfer longer than a second.

It refuses, before the first signal, a pid that is not decimal digits from
1 to 2147483647, its own pid, a process that does not take both user
signals, and without -8 a byte of 0x80 or more.  Once a byte has begun it
is finished: Ctrl-C, SIGTERM and SIGHUP end the client after the byte under
way, with one line on standard error that counts the bytes sent; a second
one ends it at once.  On a terminal, the first one says at once which byte
is being finished.  Either way the client then ends by that signal, as if
it had not caught it, so that a shell loop or make stops too.

Options come before the pid and may be combined (-p8); "--" ends them.  An
option the client does not know is named on standard error, followed by the
usage line.

Options:
  -p, --plain      the plain protocol: kill, one second after every signal,
                   no answers asked for
  -8, --eight-bit  eight bits a byte, bit 7 first: any byte, UTF-8 text too
                   (decode -8 reads them)
  -h, --help       show this help and exit
      --version    show the version and exit

Exit status:
  0        the whole message was signalled
  1        the pid or the message was refused, or a signal could not be sent
  2        a wrong number of arguments, or an unknown option
  128 + n  as a shell shows an end by signal n: interrupted after a whole byte
)";

namespace {

constexpr const char *short_options = "+p8h";
constexpr int version_option = 'v';  // --version has no short form
constexpr option long_options[] = {{"plain", no_argument, nullptr, 'p'},
	{"eight-bit", no_argument, nullptr, '8'}, {"help", no_argument, nullptr, 'h'},
	{"version", no_argument, nullptr, version_option}, {nullptr, 0, nullptr, 0}};

// What getopt_long refused.  optopt is the short option it did not know, 0
// for a long option it did not know, and the option's own value for a long
// option given a value; in the last two cases the whole argument is the one
// before optind.
std::string refused_option(char **av)
{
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
		case 'p':
			line.request.options.plain = true;
			break;
		case '8':
			line.request.options.bits = drevla::eight_bits;
			break;
		case 'h':
			line.action = Action::help;
			return line;
		case version_option:
			line.action = Action::version;
			return line;
		default:
			line.error = refused_option(av);
			return line;
		}
	}
	if (ac - optind != 2)
		return line;
	line.action = Action::send;
	line.request.pid_text = av[optind];
	line.request.pid = parse_pid(av[optind]);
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
