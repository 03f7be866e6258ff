// What the client refuses before its first signal, as a real process sees it:
// the status, the message, and nothing sent.  The pid parser and the /proc
// decision themselves are tables in client_rooms_test.cpp.
#include <gtest/gtest.h>

#include "programs.hpp"
#include "unprivileged.hpp"

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "proc.hpp"

namespace {

using namespace kiv_test;

struct Refusal {
	const char *name;
	std::vector<std::string> args;  // "{pid}" stands for the server's pid
	std::string status;
	std::string out;
	std::string err;          // "{pid}" likewise
	bool harmless_unwrapped;  // even if broken, the real client could reach nothing but the
	                          // server
};

// shown: the pid text as the line must show it, escapes written out.
std::string bad_pid(const std::string &shown)
{
	return "client: invalid server pid '" + shown
		+ "': expected decimal digits from 1 to 2147483647\n";
}

std::string too_long(const std::string &name)
{
	return "client: " + name + ": message longer than 16777216 bytes\n";
}

std::string bad_byte(const std::string &byte, std::size_t position)
{
	return "client: byte " + std::to_string(position) + " of the message (" + byte
		+ ") does not fit in seven bits; -8 sends eight bits a byte\n";
}

void PrintTo(const Refusal &r, std::ostream *os)
{
	*os << r.name;
}

class ClientRefuses : public testing::TestWithParam<Refusal> {};

// The status and the messages, no kill at all, and a server that saw nothing
// and still answers.
TEST_P(ClientRefuses, BeforeAnySignal)
{
	const Refusal &r = GetParam();
	std::vector<const char *> clients = {quick_client_path};
	if (r.harmless_unwrapped)
		clients.push_back(client_path);
	for (const char *path : clients) {
		SCOPED_TRACE(path);
		Server server;
		ClientRun run = run_client(path, with_pid(r.args, server.pid()), server.pid());
		EXPECT_EQ(run.status, r.status);
		EXPECT_EQ(run.out, r.out);
		EXPECT_EQ(run.err, with_pid(r.err, server.pid()));
		EXPECT_EQ(run.kills, "");
		server.settle();
		ASSERT_TRUE(server.echo(SIGUSR1));
		server.settle();
		EXPECT_EQ(server.output(), server.pid_line() + "1");
	}
}

// The reason, then the usage lines, on standard error.
std::string refused(const std::string &why)
{
	return "client: " + why
		+ "\nusage: ./client [-p8q] (PID | -t NAME) MESSAGE\n"
		  "usage: ./client [-p8q] -f FILE (PID | -t NAME)\nusage: ./client -l | --list\n"
		  "usage: ./client -h | --help | --version\n";
}

std::string unknown(const std::string &option)
{
	return refused("unrecognized option '" + option + "'");
}

INSTANTIATE_TEST_SUITE_P(Usage, ClientRefuses,
	testing::Values(Refusal{"NoArgument", {}, "exit 2", usage_line, "", true},
		Refusal{"OnlyPid", {"{pid}"}, "exit 2", usage_line, "", true},
		// Three operands or more: a message of several words, unquoted.
		Refusal{"ThreeArguments", {"{pid}", "Hi", "there"}, "exit 2", usage_line,
			"client: a message with spaces must be quoted, as one argument\n", true},
		Refusal{"OptionsAndOnlyPid", {"-p", "-8", "{pid}"}, "exit 2", usage_line, "", true},
		// An option after the operands is told so, on a line of its own.
		Refusal{"OptionAfterPid", {"{pid}", "-p", "Hi"}, "exit 2", usage_line,
			"client: option '-p' after the pid: options come before it\n", true},
		Refusal{"OptionAfterMessage", {"-q", "{pid}", "Hi", "-q"}, "exit 2", usage_line,
			"client: option '-q' after the pid: options come before it\n", true},
		// An option the client does not know is named, then the usage lines.
		Refusal{"UnknownOption", {"-x", "{pid}", "Hi"}, "exit 2", "", unknown("-x"), true},
		Refusal{"UnknownAmongCombined", {"-8xp", "{pid}", "Hi"}, "exit 2", "",
			unknown("-x"), true},
		Refusal{"UnknownLongOption", {"--fast", "{pid}", "Hi"}, "exit 2", "",
			unknown("--fast"), true},
		Refusal{"LongOptionGivenAValue", {"--plain=yes", "{pid}", "Hi"}, "exit 2", "",
			refused("option '--plain=yes' takes no value"), true},
		// Before the operands, a negative number is an option like any other.
		Refusal{"NegativeBeforeTheOperands", {"-1", "Hi"}, "exit 2", "", unknown("-1"),
			false},
		// The message from a file, or as an operand: not both.
		Refusal{"FileAndMessage", {"-f", "/dev/null", "{pid}", "Hi"}, "exit 2", "",
			refused("a message and -f together: give one of them"), true},
		Refusal{"FileAndNoPid", {"-f", "/dev/null"}, "exit 2", usage_line, "", true},
		Refusal{"FileWithoutName", {"-f"}, "exit 2", "",
			refused("option '-f' needs a value"), true},
		Refusal{"LongFileWithoutName", {"--file"}, "exit 2", "",
			refused("option '--file' needs a value"), true}),
	row_name);

// A file that cannot be read sends nothing: it is read whole first.
INSTANTIATE_TEST_SUITE_P(File, ClientRefuses,
	testing::Values(Refusal{"Missing", {"-f", "/nonexistent/notes.txt", "{pid}"}, "exit 1", "",
				"client: cannot read /nonexistent/notes.txt: No such file or "
				"directory\n",
				true},
		Refusal{"Directory", {"--file=/", "{pid}"}, "exit 1", "",
			"client: cannot read /: Is a directory\n", true},
		Refusal{"NameEscaped", {"-f", "/nonexistent/a\nb", "{pid}"}, "exit 1", "",
			"client: cannot read '/nonexistent/a\\nb': No such file or directory\n",
			true},
		Refusal{"EmptyName", {"--file=", "{pid}"}, "exit 1", "",
			"client: cannot read '': No such file or directory\n", true},
		// Input that never ends is read only to one byte past the limit.
		Refusal{"EndlessInput", {"-f", "/dev/zero", "{pid}"}, "exit 1", "",
			too_long("/dev/zero"), true}),
	row_name);

// A message of exactly the limit is taken (and refused here only for its last
// byte, 0x80, so that nothing is sent); one byte more is refused as too long,
// from a regular file by its size, from a pipe once read that far.
TEST(ClientRefusesLongMessage, AtTheLimitAndOnePast)
{
	struct Row {
		const char *name;
		std::size_t size;
		bool pipe;
		const char *file;  // the -f operand: the client's standard input, by a name or "-"
		std::string err;
	};
	const std::size_t limit = 16777216;
	const std::vector<Row> rows = {{"regular file at the limit", limit, false,
					       "/proc/self/fd/0", bad_byte("0x80", limit)},
		{"regular file one past", limit + 1, false, "/proc/self/fd/0",
			too_long("/proc/self/fd/0")},
		{"pipe at the limit", limit, true, "-", bad_byte("0x80", limit)},
		{"pipe one past", limit + 1, true, "-", too_long("standard input")}};
	auto old = signal(SIGPIPE, SIG_IGN);  // the client stops reading one byte past the limit
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::string message(row.size, '\0');
		message[limit - 1] = '\x80';
		Server server;
		Launch launch = client_launch(quick_client_path,
			{"-f", row.file, server.pid_text()}, server.pid());
		Fd file = memory_file(row.pipe ? "" : message);
		Pipe pipe;
		launch.in = row.pipe ? pipe.read.get() : file.get();
		Process client(launch);
		pipe.read.reset();
		std::thread writer([&] {
			for (std::size_t at = 0; row.pipe && at < message.size();) {
				ssize_t n = write(pipe.write.get(), message.data() + at,
					message.size() - at);
				if (n <= 0)
					break;
				at += static_cast<std::size_t>(n);
			}
			pipe.write.reset();
		});
		ClientRun run = finish(client);
		writer.join();
		EXPECT_EQ(run.status, "exit 1");
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err, row.err);
		EXPECT_EQ(run.kills, "");
	}
	signal(SIGPIPE, old);
}

// What a process sees of the pid parser (its cases are a table on the
// function): the refusal before any signal, also for texts that kill()
// would take for a process group, every process of the user, or the server
// by a value wrapped around, and the text shown escaped, one line.
INSTANTIATE_TEST_SUITE_P(Pid, ClientRefuses,
	testing::Values(Refusal{"Zero", {"0", "Hi"}, "exit 1", "", bad_pid("0"), false},
		Refusal{"MinusOne", {"--", "-1", "Hi"}, "exit 1", "", bad_pid("-1"), false},
		Refusal{"ServerGroup", {"--", "-{pid}", "Hi"}, "exit 1", "", bad_pid("-{pid}"),
			true},
		Refusal{"WrapsToServer", {"{pid+2^32}", "Hi"}, "exit 1", "", bad_pid("{pid+2^32}"),
			true},
		Refusal{"PidCheckedBeforeBytes", {"{pid}x", "\xc3"}, "exit 1", "",
			bad_pid("{pid}x"), true},
		Refusal{"EscapeSequence", {"\x1b[2J\x1b]0;x\a", "Hi"}, "exit 1", "",
			bad_pid("\\x1b[2J\\x1b]0;x\\x07"), false}),
	row_name);

// Bit 7 would be dropped on the way: 0xc3 would arrive as "C".
INSTANTIATE_TEST_SUITE_P(Byte, ClientRefuses,
	testing::Values(
		Refusal{"FirstByte", {"{pid}", "\xc3"}, "exit 1", "", bad_byte("0xc3", 1), true},
		Refusal{"LowestHighByte", {"{pid}", "Hi\x80"}, "exit 1", "", bad_byte("0x80", 3),
			true},
		Refusal{"HighestByte", {"{pid}", "abc\xff"}, "exit 1", "", bad_byte("0xff", 4),
			true},
		Refusal{"FirstOfUtf8", {"{pid}", "caf\xc3\xa9"}, "exit 1", "", bad_byte("0xc3", 4),
			true}),
	row_name);

// ---------------------------------------------------------------- undeliverable

struct Undeliverable {
	const char *name;
	pid_t (*pid)();
};

void PrintTo(const Undeliverable &u, std::ostream *os)
{
	*os << u.name;
}

class ClientCannotSignal : public testing::TestWithParam<Undeliverable> {};

// The probe fails: nothing written, the reason given, status 1.
TEST_P(ClientCannotSignal, ReportsNoSuchProcess)
{
	pid_t pid = GetParam().pid();
	std::string text = std::to_string(pid);
	for (const char *path : {quick_client_path, client_path}) {
		SCOPED_TRACE(path);
		ClientRun run = run_client(path, {text, "Hi"}, pid);
		EXPECT_EQ(run.status, "exit 1");
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err, "client: cannot signal process " + text + ": No such process\n");
		if (std::string_view(path) == quick_client_path) {
			EXPECT_EQ(run.kills, text + " 0 -1\n");
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Pid, ClientCannotSignal,
	testing::Values(Undeliverable{"ReapedChild", vanished_pid},
		// pid_max is at most 2^22: the highest pid the client takes is never a process.
		Undeliverable{"IntMax", [] { return pid_t{2147483647}; }}),
	row_name);

// As nobody (from a copy nobody may execute, where the build tree is closed
// to it) against a server of root, or against init otherwise.
TEST(ClientDelivery, ReportsNoPermission)
{
	std::unique_ptr<Server> server;
	pid_t target = 1;
	if (geteuid() == 0) {
		server = std::make_unique<Server>();
		target = server->pid();
	} else if (kill(1, 0) == 0 || errno != EPERM) {
		GTEST_SKIP() << "no process here that this user may not signal";
	}
	UnprivilegedPrograms nobody;
	std::string client = nobody.program(quick_client_path);
	Launch launch = client_launch(client.c_str(), {std::to_string(target), "Hi"}, target);
	launch.user = nobody.user();
	ClientRun run = run_client(launch);
	EXPECT_EQ(run.status, "exit 1");
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err,
		"client: cannot signal process " + std::to_string(target)
			+ ": Operation not permitted\n");
	EXPECT_EQ(run.kills, std::to_string(target) + " 0 -1\n");
	if (server) {
		server->settle();
		EXPECT_EQ(server->output(), server->pid_line());
	}
}

std::string not_a_receiver(pid_t pid)
{
	return "client: process " + std::to_string(pid)
		+ " does not handle SIGUSR1 and SIGUSR2; they would end it or be lost\n";
}

// What the client does without -p: refuses before any signal, with the
// line of a process that does not take the user signals or of one that
// cannot take the question, or asks, since /proc cannot show what a process
// inside sigtimedwait waits for.
enum class Unplain { not_a_receiver, plain_only, asked };

struct ReceiverCase {
	const char *mode;
	bool takes;           // with -p the client goes on
	std::string message;  // of the run; signals to a blocked receiver stay pending for ever
	Unplain unplain;
};

void PrintTo(const ReceiverCase &r, std::ostream *os)
{
	*os << r.mode;
}

class ClientChecksReceiver : public testing::TestWithParam<ReceiverCase> {};

void await_mode(const Server &receiver, const char *mode)
{
	if (std::string(mode) == "sigwait") {
		ASSERT_TRUE(eventually([&] {
			return current_syscall(receiver.pid())
				== std::to_string(SYS_rt_sigtimedwait);
		}));
	}
}

// With -p, only the /proc check keeps the signals from the process: a
// refusal by the real client, since "A" sent to a process left to the
// default action would end it.  A receiver that takes them gets the message
// whole.
TEST_P(ClientChecksReceiver, PlainOnlyToAProcessThatTakesBothSignals)
{
	const ReceiverCase &r = GetParam();
	Server receiver({r.mode}, receiver_path);
	await_mode(receiver, r.mode);
	ClientRun run = run_client(r.takes ? quick_client_path : client_path,
		{"-p", receiver.pid_text(), r.message}, receiver.pid());
	receiver.settle();
	EXPECT_TRUE(receiver.process().running());
	if (r.takes) {
		EXPECT_EQ(run.status, "exit 0");
		EXPECT_EQ(run.err, "");
		EXPECT_EQ(receiver.digits(),
			std::string(r.mode) == "blocked" ? "" : bit_digits(r.message));
	} else {
		EXPECT_EQ(run.status, "exit 1");
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err, not_a_receiver(receiver.pid()));
		EXPECT_EQ(receiver.digits(), "");
	}
}

// Without -p none of them is a server: those /proc shows cannot be one are
// refused before any signal, and only the one inside sigtimedwait is sent
// the question, which it does not answer.  No bit goes to any.
TEST_P(ClientChecksReceiver, WithoutPlainOnlyAPossibleServerIsAsked)
{
	const ReceiverCase &r = GetParam();
	Server receiver({r.mode}, receiver_path);
	await_mode(receiver, r.mode);
	ClientRun run = run_client(quick_client_path, {receiver.pid_text(), "A"}, receiver.pid());
	receiver.settle();
	EXPECT_TRUE(receiver.process().running());
	EXPECT_EQ(run.status, "exit 1");
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err,
		r.unplain == Unplain::not_a_receiver       ? not_a_receiver(receiver.pid())
			: r.unplain == Unplain::plain_only ? plain_only(receiver.pid())
							   : unanswered(receiver.pid()));
	expect_no_bits(run.kills);
	if (r.unplain != Unplain::asked) {
		EXPECT_EQ(run.kills, receiver.pid_text() + " 0 0\n");
	}
	EXPECT_EQ(receiver.digits(), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, ClientChecksReceiver,
	testing::Values(ReceiverCase{"signal", true, "A", Unplain::plain_only},
		ReceiverCase{"sigwait", true, "A", Unplain::asked},
		ReceiverCase{"blocked", true, "", Unplain::plain_only},
		ReceiverCase{"default", false, "A", Unplain::not_a_receiver},
		ReceiverCase{"ignore", false, "A", Unplain::not_a_receiver},
		ReceiverCase{"usr1", false, "A", Unplain::not_a_receiver}),
	[](const testing::TestParamInfo<ReceiverCase> &info) {
		return std::string(info.param.mode);
	});

// A process that takes neither user signal, with -p or without: a zombie,
// which has no handlers left, and a sleep, which the first would end.  It is
// refused before any signal, not even the question: the log holds only the
// check that it may be signalled, signal 0, which delivers nothing.
TEST(ClientChecksReceiver, RefusesAProcessThatTakesNeither)
{
	pid_t zombie = fork();
	ASSERT_GE(zombie, 0);
	if (zombie == 0)
		_exit(0);
	ASSERT_TRUE(eventually([&] { return status_field(zombie, "State") == "Z"; }));
	Server sleeper({"-c", "echo $$; exec sleep 1000"}, "/bin/sh");
	ASSERT_TRUE(eventually([&] { return status_field(sleeper.pid(), "Name") == "sleep"; }));
	for (pid_t pid : {zombie, sleeper.pid()}) {
		for (bool plain : {true, false}) {
			SCOPED_TRACE((pid == zombie ? "zombie, " : "sleep, ")
				+ std::string(plain ? "plain" : "asked"));
			std::vector<std::string> args = {std::to_string(pid), "Hi"};
			if (plain)
				args.insert(args.begin(), "-p");
			ClientRun run = run_client(quick_client_path, args, pid);
			EXPECT_EQ(run.status, "exit 1");
			EXPECT_EQ(run.out, "");
			EXPECT_EQ(run.err, not_a_receiver(pid));
			EXPECT_EQ(run.kills, std::to_string(pid) + " 0 0\n");
		}
	}
	EXPECT_TRUE(sleeper.process().running());
	waitpid(zombie, nullptr, 0);
}

// The shell becomes the client by exec, so $$ is the client's own pid.
TEST(ClientChecksReceiver, RefusesItsOwnPid)
{
	Launch launch;
	launch.argv = {"/bin/sh", "-c", "exec \"$0\" \"$$\" Hi", client_path};
	Process client(launch);
	ClientRun run = finish(client);
	EXPECT_EQ(run.status, "exit 1");
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err,
		"client: process " + std::to_string(client.pid()) + " is this client itself\n");
}

}  // namespace
