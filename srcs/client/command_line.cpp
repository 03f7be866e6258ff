/*
 * Turns the arguments into an action, an error line and the request to send. parse_command_line
 * has drevla::parse split options from operands, folds the options into the request, then reads
 * the operands in one of three ways: for a list, for a name or for a pid. answer prints help, the
 * version or a usage error and gives the exit status. Names and pids are checked here as text
 * only.
 */
#include "command_line.hpp"

#include <climits>
#include <span>

#include "names.hpp"
#include "protocol.h"
#include "wording.hpp"

namespace client {

namespace {

// read_options tests these letters one by one, so a new entry does nothing until it is handled
// there too.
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
	{'t', "to", "NAME",
		"send to the server published under NAME ({./server} --name) instead of a PID: "
		"to the process whose start time its entry holds, or to none"},
	{'l', "list", nullptr, "list the names of this user's live servers, each with its pid",
		true},
};
constexpr const char *operands[] = {"(PID | -t NAME) MESSAGE", "-f FILE (PID | -t NAME)"};

// With --to: the name checked and the operands counted, then the message
// operand, if any.
void by_name(CommandLine &line, std::span<char *const> operands)
{
	Request &request = line.request;
	std::size_t expected = request.file ? 0 : 1;
	// Usage is assumed first and only the last branch turns it into a send. Without a file, "-t
	// NAME a b c" is reported as an unquoted message; with two operands the error is
	// name_and_operands, since they could also be a pid and a message.
	line.action = Action::usage;
	if (!names::is_valid(*request.name))
		line.error = names::invalid(*request.name);
	else if (operands.size() != expected)
		line.error = !request.file && operands.size() > 2 ? unquoted_message()
								  : name_and_operands();
	else
		line.action = Action::send;
	if (line.action == Action::send && !request.file)
		request.message = operands[0];
}

// Of too many operands, the first after the pid that reads as an option
// ("-q", not "-"); null when none does.
const char *option_after_pid(std::span<char *const> operands)
{
	// Needs at least one operand, as subspan(1) of an empty span is undefined; by_pid calls this
	// with two or more.
	for (const char *operand : operands.subspan(1)) {
		if (operand[0] == '-' && operand[1] != '\0')
			return operand;
	}
	return nullptr;
}

// The options given, into request; true when --list is among them.
bool read_options(std::span<const drevla::Given> given_options, Request &request)
{
	Options &chosen = request.options;
	bool list = false;
	for (const drevla::Given &given : given_options) {
		// Of a repeated -f or -t the last value stays, while the flags below, once set, stay set.
		if (given.letter == 'f')
			request.file = given.value;
		if (given.letter == 't')
			request.name = given.value;
		list = list || given.letter == 'l';
		chosen.plain = chosen.plain || given.letter == 'p';
		chosen.quiet = chosen.quiet || given.letter == 'q';
		if (given.letter == '8')
			chosen.width = protocol::eight_bits;
	}
	return list;
}

// With a pid: the operands counted, then the pid and the message operand,
// if any.
void by_pid(CommandLine &line, std::span<char *const> operands)
{
	std::size_t taken = line.request.file ? 1u : 2u;
	if (operands.size() > taken) {
		// Extra operands after -f get the full usage refusal, the others the bare usage line. "42
		// hi -q" names the misplaced "-q", "42 hi there" is an unquoted message, and "-f FILE 42
		// hi" is a message given with a file.
		line.action = line.request.file ? Action::usage : Action::bare;
		const char *option = option_after_pid(operands);
		line.error = option != nullptr ? option_after_operands(option)
			: line.request.file    ? message_and_file()
					       : unquoted_message();
	}
	// With too few operands the line keeps its initial action and gets no error text.
	if (operands.size() != taken)
		return;
	line.action = Action::send;
	line.request.pid_text = operands[0];
	// A malformed pid still yields the send action: pid is then empty and pid_text keeps what was
	// typed, so pid must be tested before use.
	line.request.pid = parse_pid(operands[0]);
	if (!line.request.file)
		line.request.message = operands[1];
}

}  // namespace

const drevla::Syntax syntax = {"client", options, operands,
	R"({client} carries a message to a running server, one signal a bit.  The
message is MESSAGE or the bytes of FILE, PID the server's pid, the first
line of its output; each byte is traced on standard output.  Options come
before the pid.  With a wrong number of operands the client writes only
"usage: {./client} [server pid] [message]".
)",
	R"(  0        every bit answered and the end of the message confirmed by
           the server once written; with -p, every bit signalled
  1        the pid, the file or the message was refused, the process does
           not answer, a signal could not be sent, or the server did not
           confirm the end; with --to, no live server has the name
  2        a wrong number of arguments, an unknown option, a message
           given with -f, or an invalid name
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
	bool list = read_options(arguments.options, line.request);
	std::span<char *const> operands = arguments.operands;
	// The list is decided first, so without operands it wins over a name or file given along with
	// it.
	if (list) {
		line.action = operands.empty() ? Action::list : Action::usage;
		line.error = operands.empty() ? "" : list_and_operands();
	} else if (line.request.name) {
		by_name(line, operands);
	} else {
		by_pid(line, operands);
	}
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
		// Every action not named above lands here, so send and list must be dealt with before this
		// call.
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
		// Tested after each digit, so value is at most INT_MAX before the next multiplication and
		// cannot overflow: 2147483648 is refused at its tenth digit.
		if (value > INT_MAX)
			return std::nullopt;
	}
	// Empty text also ends here, as its value is still 0; leading zeros pass, so "007" is 7.
	if (value == 0)
		return std::nullopt;
	return static_cast<pid_t>(value);
}

}  // namespace client
