// The command line of the three programs, declared once by each program as
// a Syntax and parsed, answered and refused here alike: getopt_long with a
// leading '+' (options end at the first operand, and at "--"), unambiguous
// prefixes of long options, -h, --help and --version for every program, an
// unknown option named, the reason then the usage lines on standard error
// with status 2.  The help text is built from the same table.
//
// A program is named by the kit (drevla.h) from its argv[0]: "client" in its
// error lines and --version, "./client" in its usage lines and the marks of
// its help when the file has the program's own name, "kiv-client"
// throughout when installed so.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drevla {

// An option of a program, besides -h, --help and --version, which every
// program takes.  Each has a short form.
struct Option {
	char letter;         // the short form: -p
	const char *name;    // the long form without its dashes: plain
	const char *value;   // the name of its value, FILE; nullptr when it takes none
	const char *help;    // its line in the help's list, wrapped there
	bool alone = false;  // given with no operand: a usage line of its own
};

// A program's command line as the program declares it.
struct Syntax {
	const char *name;  // the program's own name: client
	std::span<const Option> options;
	std::span<const char *const> operands;  // each usage line's text after the options
	                                        // that take no value; an option that takes
	                                        // one is written there: "-f FILE PID"
	std::string_view about;                 // the help's paragraphs after the usage lines,
	                                        // programs named by marks: {./server}
	std::string_view exit_status;           // the items of the help's last section
};

// What a command line asks for.
enum class Asked { run, help, version, usage };

// An option as given, with its value if it takes one.
struct Given {
	char letter;
	const char *value;
};

struct Arguments {
	Asked asked = Asked::run;
	std::string error;                // with Asked::usage: why
	std::vector<Given> options;       // in the order given
	std::span<char *const> operands;  // after the options
};

// Names the program (drevla::name_program) by av[0], then reads its
// options up to the first operand.  The program checks its operands itself.
Arguments parse(const Syntax &syntax, int ac, char **av);

// The answer to a command line that runs nothing: the help or the version on
// standard output, status 0; or the error and the usage lines on standard
// error, status 2.
int answer(const Syntax &syntax, const Arguments &arguments);
int print_help(const Syntax &syntax);
// "client (libkiv) 2.1.0", the program named as it was started.
int print_version();

// The reason, then the usage lines, on standard error; status 2.
int refuse(const Syntax &syntax, std::string_view why);

// The usage lines, the last one that of -h, --help and --version.
std::string usage_text(const Syntax &syntax);
std::string help_text(const Syntax &syntax);

}  // namespace drevla
