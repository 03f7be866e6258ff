// The client's rooms as functions: the pid parser, the command line, the
// reading of the message, the decision on what /proc says of a process and
// the reading of it, and the line builder of drevla.h that every message is
// made with.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "command_line.hpp"
#include "drevla.h"
#include "message.hpp"
#include "pidfd.hpp"
#include "proc.hpp"
#include "process.hpp"
#include "protocol.h"
#include "receiver.hpp"
#include "text.hpp"

// Allocations of more than this many bytes fail while it is not 0: a
// memory that runs out in the middle of reading a message.  The blocks of
// new are malloc's, which g++ cannot see where it inlines the pair.
std::size_t fail_allocations_above = 0;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t size)
{
	if (fail_allocations_above != 0 && size > fail_allocations_above)
		throw std::bad_alloc();
	if (void *block = std::malloc(size != 0 ? size : 1))
		return block;
	throw std::bad_alloc();
}

void operator delete(void *block) noexcept
{
	std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
	std::free(block);
}
#pragma GCC diagnostic pop

namespace {

using kiv_test::shown;

// ---------------------------------------------------------------- parse_pid

// Only plain decimal digits from 1 to INT_MAX.  Each refused text would reach
// kill() as 0 (the client's own process group), -1 (every process of the
// user), another process group, or a value wrapped around.
TEST(ParsePid, TakesDecimalDigitsFromOneToIntMax)
{
	struct Row {
		std::string text;
		std::optional<pid_t> pid;
	};
	const std::vector<Row> rows = {{"1", 1}, {"4242", 4242}, {"2147483647", INT_MAX},
		{"010", 10},  // leading zeros are decimal, not octal
		{"0002147483647", INT_MAX}, {"0", std::nullopt}, {"000", std::nullopt},
		{"", std::nullopt}, {"abc", std::nullopt}, {"0x10", std::nullopt},
		{"-1", std::nullopt}, {"-42", std::nullopt}, {"+42", std::nullopt},
		{" 42", std::nullopt}, {"42 ", std::nullopt}, {"\t42", std::nullopt},
		{"42abc", std::nullopt}, {"4\n2", std::nullopt}, {"2147483648", std::nullopt},
		{"4294967295", std::nullopt},  // -1 once wrapped to 32 bits
		{"4294971337", std::nullopt},  // 4041 + 2^32
		{"99999999999999999999999", std::nullopt}, {"\x7f\xc3\xa9", std::nullopt}};
	for (const Row &row : rows) {
		SCOPED_TRACE(shown(row.text));
		EXPECT_EQ(client::parse_pid(row.text), row.pid);
	}
}

// ---------------------------------------------------------------- command line

struct Parsed {
	std::vector<std::string> args;  // after argv[0]
	client::Action action;
	std::string error;  // with Action::usage
	std::string pid_text;
	std::string message;
	bool plain;
	int width;
	bool quiet = false;
};

// args gets argv[0] in front, and holds the texts the result points into.
client::CommandLine parse(std::vector<std::string> &args)
{
	args.insert(args.begin(), "client");
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	return client::parse_command_line(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, OptionsUpToTheFirstOperandThenPidAndMessage)
{
	using client::Action;
	const std::vector<Parsed> rows = {{{"42", "Hi"}, Action::send, "", "42", "Hi", false, 7},
		{{"-p", "42", "Hi"}, Action::send, "", "42", "Hi", true, 7},
		{{"-8", "--plain", "42", "Hi"}, Action::send, "", "42", "Hi", true, 8},
		{{"-p8", "42", "Hi"}, Action::send, "", "42", "Hi", true, 8},
		{{"-8p", "42", "Hi"}, Action::send, "", "42", "Hi", true, 8},
		{{"--eight-bit", "42", "-p"}, Action::send, "", "42", "-p", false, 8},
		{{"--pl", "42", "Hi"}, Action::send, "", "42", "Hi", true, 7},  // a unique prefix
		{{"--", "-1", "Hi"}, Action::send, "", "-1", "Hi", false, 7},
		{{"42", "-8"}, Action::send, "", "42", "-8", false, 7},
		{{"42", ""}, Action::send, "", "42", "", false, 7},
		{{"-", "Hi"}, Action::send, "", "-", "Hi", false, 7},
		{{"-q", "42", "Hi"}, Action::send, "", "42", "Hi", false, 7, true},
		{{"--qu", "-8", "42", "Hi"}, Action::send, "", "42", "Hi", false, 8, true},
		{{"-qp", "42", "Hi"}, Action::send, "", "42", "Hi", true, 7, true},
		{{"--quiet", "42", "Hi"}, Action::send, "", "42", "Hi", false, 7, true},
		{{"-8qp", "42", "Hi"}, Action::send, "", "42", "Hi", true, 8, true},
		{{"42", "-q"}, Action::send, "", "42", "-q", false, 7},
		{{"-h"}, Action::help, "", "", "", false, 7},
		// The answer comes first: nothing of the request is read.
		{{"-p", "--help", "42", "Hi"}, Action::help, "", "", "", false, 7},
		{{"--version"}, Action::version, "", "", "", false, 7},
		{{}, Action::bare, "", "", "", false, 7},
		{{"42"}, Action::bare, "", "", "", false, 7},
		{{"42", "Hi", "there"}, Action::bare,
			"a message with spaces must be quoted, as one argument", "", "", false, 7},
		{{"42", "-p", "Hi"}, Action::bare,
			"option '-p' after the pid: options come before it", "", "", false, 7},
		{{"-q", "42", "Hi", "-q"}, Action::bare,
			"option '-q' after the pid: options come before it", "", "", false, 7,
			true},
		{{"42", "Hi", "-"}, Action::bare,
			"a message with spaces must be quoted, as one argument", "", "", false, 7},
		{{"-f", "-", "42", "-8"}, Action::usage,
			"option '-8' after the pid: options come before it", "", "", false, 7},
		{{"--"}, Action::bare, "", "", "", false, 7},
		{{"-x", "42", "Hi"}, Action::usage, "unrecognized option '-x'", "", "", false, 7},
		{{"-px", "42", "Hi"}, Action::usage, "unrecognized option '-x'", "", "", false, 7},
		{{"-1", "Hi"}, Action::usage, "unrecognized option '-1'", "", "", false, 7},
		{{"--fast", "42", "Hi"}, Action::usage, "unrecognized option '--fast'", "", "",
			false, 7},
		{{"--p\x1b", "42", "Hi"}, Action::usage, "unrecognized option '--p\\x1b'", "", "",
			false, 7},
		{{"--plain=1", "42", "Hi"}, Action::usage, "option '--plain=1' takes no value", "",
			"", false, 7},
		{{"--version=2"}, Action::usage, "option '--version=2' takes no value", "", "",
			false, 7},
		{{"--he=x"}, Action::usage, "option '--he=x' takes no value", "", "", false, 7}};
	for (const Parsed &row : rows) {
		SCOPED_TRACE(testing::PrintToString(row.args));
		std::vector<std::string> args = row.args;
		client::CommandLine got = parse(args);
		EXPECT_EQ(got.action, row.action);
		EXPECT_EQ(got.error, row.error);
		EXPECT_EQ(got.request.pid_text, row.pid_text);
		EXPECT_EQ(got.request.message, row.message);
		EXPECT_EQ(got.request.options.plain, row.plain);
		EXPECT_EQ(got.request.options.width, row.width);
		EXPECT_EQ(got.request.options.quiet, row.quiet);
		if (row.action == Action::send) {
			EXPECT_EQ(got.request.pid, client::parse_pid(row.pid_text));
		}
	}
}

// -f takes the file's name (- for standard input) and leaves the pid as the
// only operand; a message operand beside it is a usage error.
TEST(CommandLine, FileInsteadOfTheMessage)
{
	using client::Action;
	struct Row {
		std::vector<std::string> args;
		Action action;
		std::string error;
		std::string file;  // "" when none
	};
	const std::vector<Row> rows = {{{"-f", "notes.txt", "42"}, Action::send, "", "notes.txt"},
		{{"-fnotes.txt", "42"}, Action::send, "", "notes.txt"},
		{{"--file=-", "42"}, Action::send, "", "-"},
		{{"--file", "-", "42"}, Action::send, "", "-"},
		{{"-8f", "a", "42"}, Action::send, "", "a"},
		{{"-f", "a", "-f", "b", "42"}, Action::send, "", "b"},  // the last one counts
		{{"-f", "a", "42", "Hi"}, Action::usage,
			"a message and -f together: give one of them", "a"},
		{{"-f", "a", "42", "Hi", "there"}, Action::usage,
			"a message and -f together: give one of them", "a"},
		{{"-f", "a"}, Action::bare, "", "a"},
		{{"-f"}, Action::usage, "option '-f' needs a value", ""},
		{{"-8f"}, Action::usage, "option '-f' needs a value", ""},
		{{"--file"}, Action::usage, "option '--file' needs a value", ""},
		{{"--fi"}, Action::usage, "option '--fi' needs a value", ""}};
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::PrintToString(row.args));
		std::vector<std::string> args = row.args;
		client::CommandLine got = parse(args);
		EXPECT_EQ(got.action, row.action);
		EXPECT_EQ(got.error, row.error);
		EXPECT_EQ(std::string(got.request.file.value_or("")), row.file);
		EXPECT_EQ(got.request.message, "");
		if (row.action == Action::send) {
			EXPECT_EQ(got.request.pid, 42);
		}
	}
}

// The bare usage line is the client's historical one, its operands in
// brackets; the help begins with the usage lines, which list the options.
TEST(CommandLine, BareUsageAndTheUsageLinesOfTheHelp)
{
	std::vector<std::string> args;
	parse(args);  // names the program "client"
	EXPECT_EQ(client::bare_usage(), "usage: ./client [server pid] [message]\n");
	EXPECT_EQ(drevla::usage_text(client::syntax),
		"usage: ./client [-p8q] (PID | -t NAME) MESSAGE\n"
		"usage: ./client [-p8q] -f FILE (PID | -t NAME)\n"
		"usage: ./client -l | --list\n"
		"usage: ./client -h | --help | --version\n");
	EXPECT_TRUE(
		drevla::help_text(client::syntax).starts_with(drevla::usage_text(client::syntax)));
}

// ---------------------------------------------------------------- message

// A file's bytes by its name, for read_message.
struct NamedFile {
	explicit NamedFile(const std::string &contents) : fd(kiv_test::memory_file(contents)) {}
	std::string name() const { return "/proc/self/fd/" + std::to_string(fd.get()); }
	kiv_test::Fd fd;
};

void never_waits(std::string_view name)
{
	ADD_FAILURE() << "waits for a writer of " << name;
}

client::Message read_file(const std::string &name)
{
	client::Request request;
	request.file = name;
	return client::read_message(request, never_waits);
}

// The file read whole up to the limit, refused past it; a file that cannot
// be opened says why.
TEST(Message, ReadWholeUpToTheLimit)
{
	using client::Message;
	struct Row {
		const char *name;
		std::string contents;
		Message::Fault fault;
	};
	const std::vector<Row> rows = {{"empty", "", Message::none},
		{"NUL bytes", std::string("a\0b\0", 4), Message::none},
		{"longer than a read", std::string(200000, 'x') + "end", Message::none},
		{"at the limit", std::string(client::message_limit, 'y'), Message::none},
		{"one byte past", std::string(client::message_limit + 1, 'y'), Message::too_long}};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		NamedFile file(row.contents);
		Message got = read_file(file.name());
		EXPECT_EQ(got.fault, row.fault);
		EXPECT_EQ(got.bytes.size(), row.fault == Message::none ? row.contents.size() : 0);
		EXPECT_TRUE(got.bytes == (row.fault == Message::none ? row.contents : ""));
	}
	for (const char *name : {"", "/nonexistent/notes.txt"}) {
		SCOPED_TRACE(shown(name));
		Message got = read_file(name);
		EXPECT_EQ(got.fault, Message::unreadable);
		EXPECT_EQ(got.error, ENOENT);
	}
}

// Memory that runs out while the message grows is a read that failed.
TEST(Message, MemoryRunningOutIsAnError)
{
	NamedFile file(std::string(4 << 20, 'z'));
	fail_allocations_above = 1 << 20;
	client::Message got = read_file(file.name());
	fail_allocations_above = 0;
	EXPECT_EQ(got.fault, client::Message::unreadable);
	EXPECT_EQ(got.error, ENOMEM);
	EXPECT_EQ(got.bytes, "");
}

// ---------------------------------------------------------------- receiver

using kiv_test::signal_bit;
constexpr std::uint64_t usr1 = signal_bit(SIGUSR1);
constexpr std::uint64_t usr2 = signal_bit(SIGUSR2);
constexpr std::uint64_t other = signal_bit(SIGINT) | signal_bit(SIGTERM);

struct Judged {
	const char *name;
	drevla::ProcessFacts facts;
	drevla::Receiver receiver;
};

TEST(Receiver, TakesBothSignalsCaughtBlockedOrWaitedFor)
{
	using drevla::Receiver;
	constexpr long waits = SYS_rt_sigtimedwait;
	const std::vector<Judged> rows = {
		{"server", {true, 'S', 0, usr1 | usr2, -1}, Receiver::handles},
		{"running server", {true, 'R', 0, usr1 | usr2 | other, -1}, Receiver::handles},
		{"stopped server", {true, 'T', 0, usr1 | usr2, -1}, Receiver::handles},
		{"both blocked", {true, 'S', usr1 | usr2, 0, -1}, Receiver::handles},
		{"in sigwaitinfo", {true, 'S', 0, 0, waits}, Receiver::handles},
		{"in sigwaitinfo, other mask", {true, 'S', other, other, waits}, Receiver::handles},
		{"defaults", {true, 'S', 0, 0, -1}, Receiver::does_not},
		{"only SIGUSR1 caught", {true, 'S', 0, usr1, -1}, Receiver::does_not},
		{"only SIGUSR2 caught", {true, 'S', 0, usr2, -1}, Receiver::does_not},
		{"caught one, blocked the other", {true, 'S', usr2, usr1, -1}, Receiver::does_not},
		{"other signals caught", {true, 'S', other, other, -1}, Receiver::does_not},
		{"in another system call", {true, 'S', 0, 0, SYS_pause}, Receiver::does_not},
		{"zombie", {true, 'Z', usr1 | usr2, usr1 | usr2, -1}, Receiver::does_not},
		{"dead", {true, 'X', 0, usr1 | usr2, waits}, Receiver::does_not},
		{"not in /proc", {false, '?', 0, 0, -1}, Receiver::unknown}};
	for (const Judged &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(drevla::judge(row.facts), row.receiver);
	}
}

// A process that takes the question as a server does: only it is waited
// for when it does not answer, instead of being told apart at once.
TEST(Receiver, TakesQuestionsAsAServerDoes)
{
	constexpr std::uint64_t urg = signal_bit(SIGURG);
	struct Row {
		const char *name;
		drevla::ProcessFacts facts;
		bool takes;
	};
	const std::vector<Row> rows = {{"server", {true, 'S', 0, usr1 | usr2 | urg, -1}, true},
		{"stopped server", {true, 'T', 0, usr1 | usr2 | urg | other, -1}, true},
		{"all three blocked", {true, 'S', usr1 | usr2 | urg, 0, -1}, true},
		{"the question blocked, both caught", {true, 'S', urg, usr1 | usr2, -1}, true},
		{"both caught, not the question", {true, 'S', 0, usr1 | usr2, -1}, false},
		{"the question and one signal", {true, 'S', 0, usr1 | urg, -1}, false},
		{"the question alone", {true, 'S', urg, urg, -1}, false},
		{"zombie server", {true, 'Z', 0, usr1 | usr2 | urg, -1}, false},
		{"not in /proc", {}, false}};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(drevla::takes_questions(row.facts), row.takes);
	}
}

// Why a process left the question unanswered: its own facts, and the
// asker's, whose answers a full queue would strip too.
TEST(Receiver, SilenceOfAProcessThatDoesNotAnswer)
{
	using client::Silence;
	constexpr long writes = SYS_write;
	const drevla::ProcessFacts asker = {true, 'R', 0, 0, -1, 3, 100};
	struct Row {
		const char *name;
		drevla::ProcessFacts process;
		drevla::ProcessFacts asker;
		Silence silence;
	};
	const std::vector<Row> rows = {{"sleeping", {true, 'S', 0, usr1 | usr2, SYS_pause, 3, 100},
					       asker, Silence::unknown},
		{"stopped", {true, 'T', 0, usr1 | usr2, -1, 3, 100}, asker, Silence::stopped},
		{"traced", {true, 't', 0, usr1 | usr2, -1, 3, 100}, asker, Silence::stopped},
		{"in write", {true, 'S', usr1 | usr2, usr1 | usr2, writes, 3, 100}, asker,
			Silence::writing},
		{"its queue full", {true, 'S', 0, usr1 | usr2, -1, 100, 100}, asker,
			Silence::queue_full},
		{"stopped, queue full", {true, 'T', 0, 0, -1, 100, 100}, asker,
			Silence::queue_full},
		{"the asker's queue full", {true, 'S', 0, 0, -1, 3, 100},
			{true, 'R', 0, 0, -1, 100, 100}, Silence::own_queue_full},
		{"no limit read", {true, 'S', 0, 0, -1, 0, -1}, asker, Silence::unknown},
		{"a limit of 0", {true, 'S', 0, 0, -1, 0, 0}, asker, Silence::queue_full},
		{"the asker's limit 0", {true, 'S', 0, 0, -1, 3, 100}, {true, 'R', 0, 0, -1, 0, 0},
			Silence::own_queue_full},
		{"not in /proc", {}, asker, Silence::unknown}};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(client::silence_of(row.process, row.asker), row.silence);
	}
}

void catch_nothing(int) {}

// The facts of this very process: running, and what it catches and blocks.
TEST(Receiver, ReadsTheFactsOfAProcess)
{
	drevla::ProcessFacts facts;
	{
		kiv_test::BlockedSignals blocked({SIGUSR2});
		auto old = signal(SIGUSR1, catch_nothing);
		facts = drevla::read_process(getpid());
		signal(SIGUSR1, old);
	}

	EXPECT_TRUE(facts.found);
	EXPECT_EQ(facts.state, 'R');
	EXPECT_EQ(facts.caught & (usr1 | usr2), usr1);
	EXPECT_EQ(facts.blocked & (usr1 | usr2), usr2);
	EXPECT_GT(facts.queue_limit, 0);
	EXPECT_GE(facts.queued, 0);
	EXPECT_FALSE(drevla::read_process(INT_MAX).found);  // above pid_max
}

// A child held up as /proc shows it: stopped, inside a write no one reads,
// inside sigtimedwait.  Each is read until the fact shows, for at most 5 s.
TEST(Receiver, ReadsWhatHoldsAChildUp)
{
	struct Row {
		const char *name;
		void (*hold)(int pipe_end);  // the child's, never returning
		bool stop;                   // the test stops it
		bool (*shows)(const drevla::ProcessFacts &);
	};
	const std::vector<Row> rows = {{"stopped",
					       [](int) {
						       for (;;)
							       pause();
					       },
					       true, drevla::is_stopped},
		{"writing into a full pipe",
			[](int end) {
				char block[4096] = {};
				while (write(end, block, sizeof block) > 0) {
				}
				_exit(1);
			},
			false, drevla::is_writing},
		{"in sigtimedwait",
			[](int) {
				sigset_t none;
				sigemptyset(&none);
				for (;;)
					sigtimedwait(&none, nullptr, nullptr);
			},
			false,
			[](const drevla::ProcessFacts &facts) {
				return drevla::judge(facts) == drevla::Receiver::handles;
			}}};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		kiv_test::Pipe pipe;
		pid_t child = fork();
		if (child == 0)
			row.hold(pipe.write.get());
		ASSERT_GT(child, 0);
		if (row.stop)
			kill(child, SIGSTOP);
		bool shown = false;
		for (int i = 0; i < 500 && !shown; i++) {
			shown = row.shows(drevla::read_process(child));
			if (!shown)
				usleep(10000);
		}
		EXPECT_TRUE(shown);
		kill(child, SIGKILL);
		waitpid(child, nullptr, 0);
	}
}

// ---------------------------------------------------------------- pidfd

// A child that takes one SIGUSR1 and ends with 0 when it came queued from
// this process with the value 42 and the upper half 7.
pid_t value_checker()
{
	pid_t child = fork();
	if (child != 0)
		return child;
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, SIGUSR1);
	siginfo_t info;
	timespec patience = {5, 0};
	bool right = sigtimedwait(&set, &info, &patience) == SIGUSR1 && info.si_code == SI_QUEUE
		&& info.si_pid == getppid() && info.si_value.sival_int == 42
		&& protocol::upper_of(info.si_value) == 7;
	_exit(right ? 0 : 1);
}

// The whole sigval travels, and the pidfd tells the exit while the child is
// a zombie, before it is reaped.
TEST(Pidfd, QueuesTheWholeValueAndTellsTheExit)
{
	kiv_test::BlockedSignals blocked({SIGUSR1});
	pid_t child = value_checker();
	ASSERT_GT(child, 0);
	kiv_test::Fd pidfd(drevla::open_pidfd(child));
	ASSERT_TRUE(pidfd);
	EXPECT_FALSE(drevla::pidfd_gone(pidfd.get()));
	EXPECT_EQ(drevla::queue_pidfd(pidfd.get(), SIGUSR1, protocol::with_upper(42, 7)), 0);
	siginfo_t exited;
	ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &exited, WEXITED | WNOWAIT), 0);
	EXPECT_TRUE(drevla::pidfd_gone(pidfd.get()));
	int status = -1;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	EXPECT_EQ(drevla::signal_pidfd(pidfd.get(), SIGUSR1), -1);
	EXPECT_EQ(errno, ESRCH);
	EXPECT_TRUE(drevla::pidfd_gone(-1));
}

// ---------------------------------------------------------------- drevla::Line

TEST(Line, BuildsTextAndNumbersAndWritesOnce)
{
	struct Row {
		const char *name;
		drevla::Line line;
		std::string text;  // written by write_to
	};
	std::vector<Row> rows = {{"text and numbers",
					 drevla::Line() << "a " << 0 << " " << -7 << " " << 42u
							<< " " << LLONG_MIN << " " << ULLONG_MAX,
					 "a 0 -7 42 -9223372036854775808 18446744073709551615"},
		{"a char is text", drevla::Line() << 'x' << static_cast<signed char>(-1), "x-1"},
		{"every byte of a view", drevla::Line() << std::string_view("x\0y", 3),
			std::string("x\0y", 3)},
		{"counted",
			drevla::Line()
				<< drevla::Counted{1, "byte"} << ", " << drevla::Counted{0, "bit"}
				<< ", " << drevla::Counted{2, "byte"},
			"1 byte, 0 bits, 2 bytes"}};
	for (Row &row : rows) {
		SCOPED_TRACE(row.name);
		drevla::Line copy = row.line;
		std::vector<std::string> as_is = kiv_test::writes_of([&] { row.line.write_to(1); });
		EXPECT_EQ(as_is, std::vector<std::string>{row.text});
		std::vector<std::string> line = kiv_test::writes_of([&] { copy.write_line(1); });
		EXPECT_EQ(line, std::vector<std::string>{row.text + "\n"});
	}
}

// A line longer than one write keeps whole is cut, the cut shown, the
// newline kept; and it is still one write.
TEST(Line, CutsALineLongerThanPipeBuf)
{
	const std::string x(PIPE_BUF + 10, 'x');
	for (bool newline : {false, true}) {
		SCOPED_TRACE(newline ? "write_line" : "write_to");
		std::vector<std::string> writes = kiv_test::writes_of([&] {
			drevla::Line line;
			line << x;
			if (newline)
				line.write_line(1);
			else
				line.write_to(1);
		});
		ASSERT_EQ(writes.size(), 1u);
		std::string end = newline ? "...\n" : "...";
		EXPECT_EQ(writes[0], x.substr(0, PIPE_BUF - end.size()) + end);
	}
}

// Exactly full: write_line needs one byte more for its newline.
TEST(Line, ExactlyFull)
{
	const std::string x(PIPE_BUF, 'x');
	std::vector<std::string> as_is =
		kiv_test::writes_of([&] { (drevla::Line() << x).write_to(1); });
	EXPECT_EQ(as_is, std::vector<std::string>{x});
	std::vector<std::string> line =
		kiv_test::writes_of([&] { (drevla::Line() << x).write_line(1); });
	EXPECT_EQ(line, std::vector<std::string>{x.substr(0, PIPE_BUF - 4) + "...\n"});
}

TEST(Line, ReasonIsTheSystemsText)
{
	EXPECT_STREQ(drevla::reason(ESRCH), "No such process");
	EXPECT_STREQ(drevla::reason(EPERM), "Operation not permitted");
	EXPECT_STREQ(drevla::reason(-1), "unknown error");
}

}  // namespace
