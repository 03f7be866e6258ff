// The client's command line: the request it makes, its options and help
// (parsed and answered by the programs' common arguments.hpp), its bare
// usage line, and the pid parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "arguments.hpp"
#include "drevla.h"
#include "protocol.h"

namespace client {

struct Options {
	bool plain = false;  // kill, one second after every signal, no answers asked for
	int width = protocol::seven_bits;  // bits a byte
	bool quiet = false;                // no trace
};

// What the client is asked to send, and to whom: the message operand, or a
// file to read it from ("-" for standard input); the pid operand, or the
// name of the server (--to), whose pid the name's entry gives.  All point
// into the arguments.
struct Request {
	std::string_view pid_text;  // as given, for the refusal
	std::optional<pid_t> pid;   // parse_pid of it, or the named server's
	std::optional<std::string_view> name;
	std::string_view message;  // without a file
	std::optional<std::string_view> file;
	Options options;
};

// usage: the error, then the usage lines on standard error; bare: a wrong
// count of operands, the bare usage line on standard output, after the
// error on standard error if there is one.
// list: the names of the user's live servers (--list).
enum class Action { send, list, help, version, usage, bare };

struct CommandLine {
	Action action = Action::bare;
	Request request;    // with Action::send
	std::string error;  // with Action::usage: why; with Action::bare: a hint, or empty
};

// Options up to the first operand ("--" ends them too), then exactly two
// operands, the pid and the message, or with -f the pid alone; with --to,
// no pid; with --list, nothing.
CommandLine parse_command_line(int ac, char **av);

// The answer to a command line that sends nothing: the help, the version,
// or the usage after the error, if any; the exit status.
int answer(const CommandLine &command);

// The value of plain decimal digits, at least one, from 1 to INT_MAX; nothing
// for any other text.
std::optional<pid_t> parse_pid(std::string_view text);

extern const drevla::Syntax syntax;

// "usage: ./client [server pid] [message]", the program named as it was
// started ("usage: kiv-client ...").
std::string bare_usage();

}  // namespace client
