// The command lines of the three programs, one table: --help, --version, an
// unknown option, "--", a prefix of a long option; each program under its
// own name and under its installed one, kiv-NAME, a link in a directory of
// the test's own.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "programs.hpp"

namespace {

using namespace kiv_test;
using namespace std::string_literals;

constexpr const char *decode_path = KIV_DECODE;
constexpr auto guard = 20s;  // only to end a hung run

struct Program {
	const char *name;
	const char *path;
	std::string usage;                // its usage lines, as run from its own file
	std::vector<std::string> listed;  // the items of its help's Options: list
};

const Program programs[] = {
	{"client", client_path,
		"usage: ./client [-p8q] (PID | -t NAME) MESSAGE\n"
		"usage: ./client [-p8q] -f FILE (PID | -t NAME)\nusage: ./client -l | --list\n"
		"usage: ./client -h | --help | --version\n",
		{"-f, --file=FILE", "-p, --plain", "-8, --eight-bit", "-q, --quiet",
			"-t, --to=NAME", "-l, --list", "-h, --help", "    --version"}},
	{"server", server_path,
		"usage: ./server [-t] [-n NAME]\nusage: ./server -h | --help | --version\n",
		{"-t, --text", "-n, --name=NAME", "-h, --help", "    --version"}},
	{"decode", decode_path,
		"usage: ./decode [-8] [FILE]...\nusage: ./decode -h | --help | --version\n",
		{"-8, --eight-bit", "-h, --help", "    --version"}},
};

// The program at path with args, its standard input empty.
Finished run_program(const std::string &path, const std::vector<std::string> &args, int out = -1)
{
	Launch launch;
	launch.argv = {path};
	launch.argv.insert(launch.argv.end(), args.begin(), args.end());
	launch.out = out;
	return run(launch, Clock::now() + guard);
}

// The items of the help's Options: list, each line checked for the shape
// the manual pages rest on: a term two spaces in, its text at one column,
// continued lines under it.
std::vector<std::string> options_listed(const std::string &help)
{
	std::vector<std::string> items;
	std::size_t at = help.find("\nOptions:\n");
	EXPECT_NE(at, std::string::npos) << help;
	std::size_t column = 0;
	for (at += 10; at < help.size() && help[at] != '\n';) {
		std::size_t end = help.find('\n', at);
		std::string line = help.substr(at, end - at);
		at = end + 1;
		EXPECT_LE(line.size(), 79u) << line;
		if (!line.starts_with("  -") && !line.starts_with("      --")) {
			EXPECT_EQ(line.find_first_not_of(' '), column) << line;  // continued
			continue;
		}
		std::size_t term = line.find_first_not_of(' ');
		std::size_t gap = line.find("  ", term);
		EXPECT_NE(gap, std::string::npos) << line;
		if (gap == std::string::npos)
			break;
		std::size_t text = line.find_first_not_of(' ', gap);
		EXPECT_EQ(text, column != 0 ? column : text) << line;
		column = text;
		items.push_back(line.substr(2, gap - 2));
	}
	return items;
}

// --help and its prefix --he: the usage lines, the options in the shape the
// manual page takes, the exit statuses; on standard output, status 0, and
// nothing started (the server announces no pid).
TEST(CommandLines, AnswerHelp)
{
	for (const Program &p : programs) {
		for (const char *option : {"--help", "-h", "--he"}) {
			SCOPED_TRACE(std::string(p.name) + " " + option);
			Finished run = run_program(p.path, {option});
			EXPECT_EQ(run.status, "exit 0");
			EXPECT_EQ(run.err, "");
			EXPECT_TRUE(run.out.starts_with(p.usage)) << run.out;
			EXPECT_EQ(options_listed(run.out), p.listed);
			EXPECT_NE(run.out.find("\n\nExit status:\n  0  "), std::string::npos);
			EXPECT_TRUE(run.out.ends_with(
				"\n\nFull documentation: man kiv-"s + p.name + "\n"))
				<< run.out;
		}
	}
}

// A short help: at most ten lines before the options, the usage lines
// included; the manual page carries the rest.
TEST(CommandLines, HelpIsShort)
{
	for (const Program &p : programs) {
		SCOPED_TRACE(p.name);
		std::string help = run_program(p.path, {"--help"}).out;
		std::size_t options = help.find("\nOptions:\n");
		ASSERT_NE(options, std::string::npos) << help;
		EXPECT_LE(std::count(help.begin(), help.begin() + options, '\n') + 1, 10) << help;
	}
}

// The help and the version that cannot be written say why on standard
// error, status 1, as coreutils does.
TEST(CommandLines, AnswerIntoAFullDevice)
{
	Fd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
	ASSERT_TRUE(full) << std::strerror(errno);
	for (const Program &p : programs) {
		for (const char *option : {"--help", "--version"}) {
			SCOPED_TRACE(std::string(p.name) + " " + option);
			Finished run = run_program(p.path, {option}, full.get());
			EXPECT_EQ(run.status, "exit 1");
			EXPECT_EQ(run.err,
				p.name + ": write error: "s + std::strerror(ENOSPC) + "\n");
		}
	}
}

TEST(CommandLines, AnswerVersion)
{
	for (const Program &p : programs) {
		for (const char *option : {"--version", "--vers", "--v"}) {
			SCOPED_TRACE(std::string(p.name) + " " + option);
			Finished run = run_program(p.path, {option});
			EXPECT_EQ(run.status, "exit 0");
			EXPECT_EQ(run.err, "");
			EXPECT_EQ(run.out, p.name + " (libkiv) "s + KIV_VERSION + "\n");
		}
	}
}

// An unknown option, short or long, is named, the usage lines follow, all
// on standard error, status 2; so is a value given to an option without one.
TEST(CommandLines, RefuseAnUnknownOption)
{
	const std::pair<std::vector<std::string>, std::string> cases[] = {
		{{"-x"}, "unrecognized option '-x'"},
		{{"--no-such"}, "unrecognized option '--no-such'"},
		{{"-xh"}, "unrecognized option '-x'"},
		{{"--help=me"}, "option '--help=me' takes no value"},
		{{"--version", "-x"}, ""},  // the answer comes at the first option that asks
	};
	for (const Program &p : programs) {
		for (const auto &[args, error] : cases) {
			SCOPED_TRACE(p.name + " "s + testing::PrintToString(args));
			Finished run = run_program(p.path, args);
			if (error.empty()) {
				EXPECT_EQ(run.status, "exit 0");
				continue;
			}
			EXPECT_EQ(run.status, "exit 2");
			EXPECT_EQ(run.out, "");
			EXPECT_EQ(run.err, p.name + ": "s + error + "\n" + p.usage);
		}
	}
}

// After "--" an argument is an operand, whatever it begins with: for the
// client a pid without its message (its bare usage), for the server one it
// does not take, for decode a file.
TEST(CommandLines, TakeOperandsAfterDoubleDash)
{
	const std::vector<std::string> args = {"--", "--help"};
	const std::pair<const Program &, Finished> runs[] = {
		{programs[0], {"exit 2", usage_line, "", ""}},
		{programs[1],
			{"exit 2", "", "server: unexpected argument '--help'\n" + programs[1].usage,
				""}},
		{programs[2],
			{"exit 1", "",
				"decode: cannot read --help: "s + std::strerror(ENOENT) + "\n",
				""}},
	};
	for (const auto &[p, want] : runs) {
		SCOPED_TRACE(p.name);
		Finished run = run_program(p.path, args);
		EXPECT_EQ(run.status, want.status);
		EXPECT_EQ(run.out, want.out);
		EXPECT_EQ(run.err, want.err);
	}
}

// The server starts with no operand: one is refused before the pid line, and
// what follows it is no option.
TEST(CommandLines, ServerTakesNoOperand)
{
	Finished run = run_program(server_path, {"1234", "Hi", "-x"});
	EXPECT_EQ(run.status, "exit 2");
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err, "server: unexpected argument '1234'\n" + programs[1].usage);
}

// Each program names itself by the name of its file: installed as kiv-NAME,
// in its usage lines, the rest of its --help, its --version and its error
// lines; the client's bare usage line too.
TEST(CommandLines, NameTheProgramByItsFile)
{
	TempDir dir;
	for (const Program &p : programs) {
		SCOPED_TRACE(p.name);
		std::string installed = dir.path() + "/kiv-" + p.name;
		ASSERT_EQ(symlink(p.path, installed.c_str()), 0) << std::strerror(errno);
		std::string usage = p.usage;
		for (std::size_t at; (at = usage.find("./")) != std::string::npos;)
			usage.replace(at, 2, "kiv-");

		Finished help = run_program(installed, {"--help"});
		EXPECT_TRUE(help.out.starts_with(usage)) << help.out;
		EXPECT_EQ(help.out.find("./"), std::string::npos) << help.out;
		Finished version = run_program(installed, {"--version"});
		EXPECT_EQ(version.out, "kiv-"s + p.name + " (libkiv) " + KIV_VERSION + "\n");
		Finished refused = run_program(installed, {"-x"});
		EXPECT_EQ(refused.err, "kiv-"s + p.name + ": unrecognized option '-x'\n" + usage);
		EXPECT_EQ(refused.status, "exit 2");
	}
}

// The help names a program, its own or a sibling, as the lines of that
// program read and as a command runs it, by the name this one was run
// under: built, "./decode" and "decode: ..."; installed, "kiv-decode"
// throughout; renamed, the program's own name is its file's and its
// siblings keep theirs.
TEST(CommandLines, NameTheProgramsInTheHelp)
{
	struct Case {
		const Program &program;
		const char *file;    // the name it is run under, in a directory of the test's
		const char *quoted;  // a phrase of its --help
	};
	const Case cases[] = {
		{programs[2], "decode", "\"decode: a message was cut"},
		{programs[2], "kiv-decode", "\"kiv-decode: a message was cut"},
		{programs[2], "unpack", "\"unpack: a message was cut"},
		{programs[1], "server", "\"server 4242: waiting for messages\""},
		{programs[1], "kiv-server", "\"kiv-server 4242: waiting for messages\""},
		{programs[0], "client", "./decode -8"},
		{programs[0], "kiv-client", "kiv-decode -8"},
		{programs[0], "kiv-client", "\"usage: kiv-client [server pid] [message]\""},
		{programs[0], "send", "./decode -8"},
		{programs[0], "send", "\"usage: send [server pid] [message]\""},
	};
	TempDir dir;
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.file) + " " + c.quoted);
		std::string path = dir.path() + "/" + c.file;
		if (access(path.c_str(), F_OK) != 0) {
			ASSERT_EQ(symlink(c.program.path, path.c_str()), 0) << std::strerror(errno);
		}
		Finished help = run_program(path, {"--help"});
		EXPECT_NE(help.out.find(c.quoted), std::string::npos) << help.out;
		EXPECT_EQ(help.out.find_first_of("{}"), std::string::npos) << help.out;
	}
}

// The bare form: the client with no arguments writes its historical 39
// bytes, from whatever directory its file "client" is run; installed, it
// names itself kiv-client.
TEST(CommandLines, ClientBareUsage)
{
	TempDir dir;
	std::string elsewhere = dir.path() + "/client";
	std::string installed = dir.path() + "/kiv-client";
	ASSERT_EQ(symlink(client_path, elsewhere.c_str()), 0) << std::strerror(errno);
	ASSERT_EQ(symlink(client_path, installed.c_str()), 0) << std::strerror(errno);
	const std::pair<std::string, std::string> cases[] = {
		{client_path, "usage: ./client [server pid] [message]\n"},
		{elsewhere, "usage: ./client [server pid] [message]\n"},
		{installed, "usage: kiv-client [server pid] [message]\n"},
	};
	for (const auto &[path, usage] : cases) {
		SCOPED_TRACE(path);
		Finished run = run_program(path, {});
		EXPECT_EQ(run.status, "exit 2");
		EXPECT_EQ(run.out, usage);
		EXPECT_EQ(run.err, "");
	}
	EXPECT_EQ(run_program(client_path, {}).out.size(), 39u);
}

// The error lines of the work itself carry the installed name too: the
// client's refusal of a file, the server's failure to write its pid line.
TEST(CommandLines, NameTheProgramInItsErrors)
{
	TempDir dir;
	std::string client = dir.path() + "/kiv-client";
	std::string server = dir.path() + "/kiv-server";
	ASSERT_EQ(symlink(client_path, client.c_str()), 0) << std::strerror(errno);
	ASSERT_EQ(symlink(server_path, server.c_str()), 0) << std::strerror(errno);

	Server receiver;
	Finished refused = run_program(client, {"-f", dir.path() + "/none", receiver.pid_text()});
	EXPECT_EQ(refused.err,
		"kiv-client: cannot read " + dir.path() + "/none: " + std::strerror(ENOENT) + "\n");
	EXPECT_EQ(refused.status, "exit 1");

	Fd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
	ASSERT_TRUE(full) << std::strerror(errno);
	Finished failed = run_program(server, {}, full.get());
	EXPECT_EQ(failed.err,
		"kiv-server: cannot write the pid line: "s + std::strerror(ENOSPC) + "\n");
	EXPECT_EQ(failed.status, "exit 1");
}

}  // namespace
