// The client and the server as real processes.
//
// Most cases run quick_client: the client's own source linked with the
// wrappers of quick_client_wraps.cpp, which log every kill and sigqueue on
// descriptor 3, abort on any pid but the expected one, replace the plain
// protocol's second by "until the server has written the digit", and can
// stop the client or lose an answer where a test asks.  The real client
// runs where its pace or its speed is the point and where a broken check
// could reach nothing but the process under test.  Every process runs in a
// session of its own (tests/support/process.hpp) and is killed by its pid
// when its guard goes out of scope, also when an assertion fails.
#include <gtest/gtest.h>

#include "process.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kiv_test::Clock;
using namespace std::chrono_literals;

constexpr const char *server_path = KIV_SERVER;
constexpr const char *client_path = KIV_CLIENT;
constexpr const char *quick_client_path = KIV_QUICK_CLIENT;
constexpr const char *receiver_path = KIV_RECEIVER;

constexpr int kill_log_fd = 3;
constexpr auto client_deadline = 60s;  // only to end a hung run, never a pace
constexpr auto server_deadline = 20s;
const std::string usage_line = "usage: ./client [server pid] [message]\n";

// ---------------------------------------------------------------- processes

using kiv_test::describe;
using kiv_test::Launch;
using kiv_test::Process;
using kiv_test::read_all;
using kiv_test::read_until;

// Blocks until the child has stopped; false if it ended instead.
bool wait_stopped(Process &child)
{
	int status = 0;
	return waitpid(child.pid(), &status, WUNTRACED) == child.pid() && WIFSTOPPED(status);
}

// A pipe whose ends the test holds: the writing end for a child to inherit,
// the reading end to close when the test wants the child's writes to fail.
struct Pipe {
	kiv_test::Fd read, write;

	Pipe()
	{
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0)
			throw std::runtime_error(
				std::string("cannot make a pipe: ") + std::strerror(errno));
		read.reset(fds[0]);
		write.reset(fds[1]);
	}
};

// A pseudo-terminal in raw mode: {master, slave}.  What a child writes on the
// slave is read on the master, which ends with EIO once every slave is closed.
std::pair<kiv_test::Fd, kiv_test::Fd> open_terminal()
{
	kiv_test::Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
	if (!master || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0)
		throw std::runtime_error(
			std::string("cannot open a terminal: ") + std::strerror(errno));
	kiv_test::Fd slave(open(ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
	if (!slave)
		throw std::runtime_error(
			std::string("cannot open a terminal: ") + std::strerror(errno));
	termios raw;
	tcgetattr(slave.get(), &raw);
	cfmakeraw(&raw);
	tcsetattr(slave.get(), TCSANOW, &raw);
	return {std::move(master), std::move(slave)};
}

// ---------------------------------------------------------------- server

class Server {
public:
	// path: the server, or a signal_receiver whose args name its mode.
	explicit Server(std::vector<std::string> args = {}, const char *path = server_path)
	    : process_(launch(path, std::move(args)))
	{
		if (!read_until(process_.out(), output_, Clock::now() + server_deadline,
			    [](const std::string &t) { return !t.empty() && t.back() == '\n'; }))
			throw std::runtime_error(
				"the server announced no pid: \"" + output_ + "\"");
	}

	pid_t pid() const { return process_.pid(); }
	std::string pid_text() const { return std::to_string(pid()); }
	std::string pid_line() const { return pid_text() + "\n"; }
	const std::string &output() const { return output_; }
	std::string digits() const
	{
		return output_.substr(std::min(output_.find('\n') + 1, output_.size()));
	}
	Process &process() { return process_; }

	// Reads until the server has written count digits in all.
	bool await_digits(size_t count)
	{
		size_t start = output_.find('\n') + 1;
		return read_until(process_.out(), output_, Clock::now() + server_deadline,
			[&](const std::string &t) { return t.size() >= start + count; });
	}

	// Whatever else arrives within a short span: nothing, if all went well.
	void settle(std::chrono::milliseconds span = 100ms)
	{
		kiv_test::read_for(process_.out(), output_, span);
	}

	// A signal by hand, and its digit.
	bool echo(int sig)
	{
		size_t count = digits().size() + 1;
		return kill(pid(), sig) == 0 && await_digits(count);
	}

private:
	static Launch launch(const char *path, std::vector<std::string> args)
	{
		Launch l;
		l.argv = {path};
		l.argv.insert(l.argv.end(), args.begin(), args.end());
		return l;
	}

	Process process_;
	std::string output_;
};

// ---------------------------------------------------------------- client

struct ClientRun {
	std::string status;
	std::string out;
	std::string err;
	std::string kills;
};

// only_pid: the one pid quick_client may signal (ignored by the real client).
Launch client_launch(const char *path, std::vector<std::string> args, pid_t only_pid)
{
	Launch l;
	l.argv = {path};
	l.argv.insert(l.argv.end(), args.begin(), args.end());
	if (path == quick_client_path) {
		l.log_fd = kill_log_fd;
		l.env = {"KIV_KILL_LOG_FD=" + std::to_string(kill_log_fd),
			"KIV_ONLY_PID=" + std::to_string(only_pid)};
	}
	return l;
}

ClientRun finish(Process &client)
{
	kiv_test::Finished done = kiv_test::finish(client, Clock::now() + client_deadline);
	if (done.status == "still running")
		ADD_FAILURE() << "the client did not end within the deadline";
	return {done.status, done.out, done.err, done.log};
}

ClientRun run_client(const char *path, std::vector<std::string> args, pid_t only_pid)
{
	Process client(client_launch(path, std::move(args), only_pid));
	return finish(client);
}

ClientRun run_client(const Launch &launch)
{
	Process client(launch);
	return finish(client);
}

// ---------------------------------------------------------------- expectations

std::string binary(int value)
{
	std::string digits;
	long v = value < 0 ? -static_cast<long>(value) : value;
	do {
		digits.insert(digits.begin(), static_cast<char>('0' + v % 2));
		v /= 2;
	} while (v != 0);
	return value < 0 ? "-" + digits : digits;
}

// Bits 6 down to 0 of each byte.
std::string bits(const std::string &message)
{
	std::string digits;
	for (char c : message) {
		for (int mask = 64; mask != 0; mask >>= 1)
			digits.push_back((c & mask) ? '1' : '0');
	}
	return digits;
}

// The client's trace, from the definition of its three parts.
std::string trace(const std::string &message)
{
	std::string text;
	for (char c : message)
		text += std::string(1, c) + " " + std::to_string(c) + " " + binary(c) + "\n"
			+ bits(std::string(1, c));
	return text;
}

// The signal log of a delivered message: the check that the process may be
// signalled, the question whether it answers (SIGURG, queued only), then
// one signal per bit, sent with kill (plain) or queued (the values taken
// out: see queued_values).
std::string kills(pid_t pid, const std::string &digits, bool plain)
{
	std::string p = std::to_string(pid);
	std::string log = p + " 0 0\n" + (plain ? "" : p + " 23 0 queued\n");
	for (char bit : digits)
		log += p + (bit == '1' ? " 10 0" : " 12 0") + (plain ? "\n" : " queued\n");
	return log;
}

// The log with the values of queued signals cut off, and the values.
std::pair<std::string, std::vector<long>> queued_values(const std::string &log)
{
	std::string kept;
	std::vector<long> values;
	size_t start = 0;
	for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
		std::string line = log.substr(start, end - start);
		size_t at = line.find(" queued ");
		if (at != std::string::npos) {
			values.push_back(std::stol(line.substr(at + 8)));
			line.resize(at + 7);
		}
		kept += line + "\n";
	}
	return {kept, values};
}

// Every value tagged, each one more than the one before (modulo the counter).
void expect_counted(const std::vector<long> &values)
{
	for (size_t i = 0; i < values.size(); i++) {
		auto v = static_cast<unsigned>(values[i]);
		EXPECT_EQ(v & 0xff000000u, 0x6b000000u) << "value " << i;
		if (i > 0) {
			EXPECT_EQ(v & 0xffffffu,
				(static_cast<unsigned>(values[i - 1]) + 1) & 0xffffffu)
				<< "value " << i;
		}
	}
}

std::string with_pid(std::string text, pid_t pid)
{
	for (size_t at; (at = text.find("{pid}")) != std::string::npos;)
		text.replace(at, 5, std::to_string(pid));
	for (size_t at; (at = text.find("{pid+2^32}")) != std::string::npos;)
		text.replace(at, 10, std::to_string(pid + (1LL << 32)));
	return text;
}

std::vector<std::string> with_pid(std::vector<std::string> args, pid_t pid)
{
	for (std::string &a : args)
		a = with_pid(a, pid);
	return args;
}

// A pid that names no process: a child of ours, already reaped.
pid_t vanished_pid()
{
	pid_t pid = fork();
	if (pid == 0)
		_exit(0);
	waitpid(pid, nullptr, 0);
	return pid;
}

// ---------------------------------------------------------------- delivered messages

struct Delivery {
	const char *name;
	std::vector<std::string> options;
	std::string message;
	std::string trace;   // the client's standard output
	std::string digits;  // the server's output after its pid line
};

void PrintTo(const Delivery &d, std::ostream *os)
{
	*os << d.name;
}

class ClientDelivers : public testing::TestWithParam<Delivery> {};

// Queued with answers, and plain: the same trace and the same digits.
TEST_P(ClientDelivers, TraceAndDigitsExact)
{
	const Delivery &d = GetParam();
	for (bool plain : {false, true}) {
		SCOPED_TRACE(plain ? "plain" : "queued");
		Server server;
		std::vector<std::string> args = d.options;
		if (plain)
			args.insert(args.begin(), "--plain");
		args.insert(args.end(), {server.pid_text(), d.message});
		ClientRun run = run_client(quick_client_path, args, server.pid());
		ASSERT_TRUE(server.await_digits(d.digits.size()));
		server.settle();
		EXPECT_EQ(run.status, "exit 0");
		EXPECT_EQ(run.out, d.trace);
		EXPECT_EQ(run.err, "");
		auto [log, values] = queued_values(run.kills);
		EXPECT_EQ(log, kills(server.pid(), d.digits, plain));
		expect_counted(values);
		EXPECT_EQ(server.output(), server.pid_line() + d.digits);
	}
}

INSTANTIATE_TEST_SUITE_P(Bytes, ClientDelivers,
	testing::Values(Delivery{"WorkedExampleHi", {}, "Hi",
				"H 72 1001000\n1001000i 105 1101001\n1101001", "10010001101001"},
		Delivery{"Space", {}, " ", "  32 100000\n0100000", "0100000"},
		Delivery{"Newline", {}, "\n", "\n 10 1010\n0001010", "0001010"},
		Delivery{"Percent", {}, "%", "% 37 100101\n0100101", "0100101"},
		Delivery{"FormatLookalike", {}, "%i%",
			"% 37 100101\n0100101i 105 1101001\n1101001% 37 100101\n0100101",
			"010010111010010100101"},
		Delivery{"LowestByte", {}, "\x01", "\x01 1 1\n0000001", "0000001"},
		Delivery{"HighestSevenBitByte", {}, "\x7f", "\x7f 127 1111111\n1111111", "1111111"},
		Delivery{"EmptyMessage", {}, "", "", ""},
		// Eight bits a byte: the value unsigned, bit 7 first.
		Delivery{"EightBitUtf8", {"-8"}, "caf\xc3\xa9",
			"c 99 1100011\n01100011a 97 1100001\n01100001f 102 1100110\n01100110"
			"\xc3 195 11000011\n11000011\xa9 169 10101001\n10101001",
			"0110001101100001011001101100001110101001"},
		Delivery{"EightBitLongOption", {"--eight-bit"}, "\xff\x01",
			"\xff 255 11111111\n11111111\x01 1 1\n00000001", "1111111100000001"},
		Delivery{"EndOfOptions", {"--"}, "-", "- 45 101101\n0101101", "0101101"}),
	[](const testing::TestParamInfo<Delivery> &info) { return std::string(info.param.name); });

// The real client and server, nothing wrapped: every seven-bit byte arrives
// exact, as fast as the answers come (at the plain pace this would take a
// quarter of an hour, far past the deadline), and the server's output is
// byte for byte what the plain protocol gives.
TEST(ClientDelivery, EverySevenBitByteInOrder)
{
	std::string message;
	for (int c = 1; c < 128; c++)
		message.push_back(static_cast<char>(c));
	for (bool plain : {false, true}) {
		SCOPED_TRACE(plain ? "plain, quick" : "queued, real");
		Server server;
		std::vector<std::string> args = {server.pid_text(), message};
		if (plain)
			args.insert(args.begin(), "-p");
		ClientRun run =
			run_client(plain ? quick_client_path : client_path, args, server.pid());
		ASSERT_TRUE(server.await_digits(7 * message.size()));
		server.settle();
		EXPECT_EQ(run.status, "exit 0");
		EXPECT_EQ(run.out, trace(message));
		EXPECT_EQ(run.err, "");
		EXPECT_EQ(server.output(), server.pid_line() + bits(message));
	}
}

// Leading zeros are decimal, not octal: 010 is ten.
TEST(ClientDelivery, PidWithLeadingZeros)
{
	Server server;
	ClientRun run =
		run_client(quick_client_path, {"00" + server.pid_text(), "A"}, server.pid());
	ASSERT_TRUE(server.await_digits(7));
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.out, trace("A"));
	EXPECT_EQ(server.digits(), bits("A"));
}

// The real client, plain, with its real second: every digit reaches the
// server no sooner than one second after the one before, counted from the
// start of the client, and the client sleeps after the last bit too.
TEST(ClientDelivery, RealPaceIsAtLeastOneBitASecond)
{
	auto [master, slave] = open_terminal();
	Server server;
	auto start = Clock::now();
	Launch launch =
		client_launch(client_path, {"--plain", server.pid_text(), "H"}, server.pid());
	launch.err = slave.get();
	Process client(launch);
	slave.reset();
	for (size_t k = 1; k <= 7; k++) {
		ASSERT_TRUE(server.await_digits(k)) << "digit " << k;
		EXPECT_GE(Clock::now() - start, std::chrono::seconds(k - 1))
			<< "digit " << k << " came early";
	}
	ClientRun run = finish(client);
	EXPECT_GE(Clock::now() - start, 7s);
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.out, "H 72 1001000\n1001000");
	EXPECT_EQ(run.err, "");
	server.settle();
	EXPECT_EQ(server.output(), server.pid_line() + "1001000");

	// A transfer of more than a second, its trace not on the terminal: the
	// announcement, the progress after the byte, one summary line.
	std::string terminal;
	read_all({{master.get(), &terminal}}, Clock::now() + client_deadline);
	const std::string announced =
		"client: sending 1 byte to process " + server.pid_text() + ", 7 s (7 s a byte)\n";
	const std::string progress = "\rclient: 1 of 1 byte, 0.1 bytes/s, 0.0 s left\033[K";
	const std::string summary = "\rclient: sent 1 byte in 7.";
	ASSERT_TRUE(terminal.starts_with(announced + progress + summary)) << terminal;
	EXPECT_TRUE(terminal.ends_with(" s, 0.1 bytes/s\033[K\n")) << terminal;
	EXPECT_EQ(std::count(terminal.begin(), terminal.end(), '\n'), 2);
}

// On a terminal, one line says what is coming: plain, before the first
// signal; queued, once the first answer has come.
TEST(ClientDelivery, AnnouncesThePaceOnATerminal)
{
	struct Row {
		std::vector<std::string> options;
		std::string line;  // after "client: sending 2 bytes to process {pid}"
	};
	for (const Row &row : {Row{{"-p"}, ", 14 s (7 s a byte)\n"},
		     Row{{},
			     ": it answers every bit, so each goes as soon as the one before has "
			     "arrived\n"}}) {
		SCOPED_TRACE(row.line);
		auto [master, slave] = open_terminal();
		Server server;
		std::vector<std::string> args = row.options;
		args.insert(args.end(), {server.pid_text(), "Hi"});
		Launch launch = client_launch(quick_client_path, args, server.pid());
		launch.err = slave.get();
		Process client(launch);
		slave.reset();
		ClientRun run = finish(client);
		std::string terminal;
		read_all({{master.get(), &terminal}}, Clock::now() + client_deadline);

		EXPECT_EQ(run.status, "exit 0");
		EXPECT_EQ(terminal,
			"client: sending 2 bytes to process " + server.pid_text() + row.line);
		EXPECT_EQ(run.out, trace("Hi"));
	}
}

// ---------------------------------------------------------------- refusals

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

std::string bad_byte(const std::string &byte, int position)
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

INSTANTIATE_TEST_SUITE_P(Usage, ClientRefuses,
	testing::Values(Refusal{"NoArgument", {}, "exit 2", usage_line, "", true},
		Refusal{"OnlyPid", {"{pid}"}, "exit 2", usage_line, "", true},
		Refusal{"ThreeArguments", {"{pid}", "Hi", "there"}, "exit 2", usage_line, "", true},
		Refusal{"OptionsAndOnlyPid", {"-p", "-8", "{pid}"}, "exit 2", usage_line, "", true},
		Refusal{"UnknownOption", {"-x", "{pid}", "Hi"}, "exit 2", usage_line,
			"client: unrecognized option '-x'\n", true},
		Refusal{"OptionAfterPid", {"{pid}", "-p", "Hi"}, "exit 2", usage_line, "", true}),
	[](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// kiv_atoi would make 0 of the first ones (the client's own process group),
// -1 of "4294967295" (every process of the user), a process group of the
// negative ones, and the server's pid of those around "{pid}".
INSTANTIATE_TEST_SUITE_P(Pid, ClientRefuses,
	testing::Values(Refusal{"Zero", {"0", "Hi"}, "exit 1", "", bad_pid("0"), false},
		Refusal{"Empty", {"", "Hi"}, "exit 1", "", bad_pid(""), false},
		Refusal{"Letters", {"abc", "Hi"}, "exit 1", "", bad_pid("abc"), false},
		Refusal{"Hexadecimal", {"0x10", "Hi"}, "exit 1", "", bad_pid("0x10"), false},
		Refusal{"MinusOne", {"--", "-1", "Hi"}, "exit 1", "", bad_pid("-1"), false},
		Refusal{"Negative", {"--", "-42", "Hi"}, "exit 1", "", bad_pid("-42"), false},
		Refusal{"WrapsToMinusOne", {"4294967295", "Hi"}, "exit 1", "",
			bad_pid("4294967295"), false},
		Refusal{"JustAboveIntMax", {"2147483648", "Hi"}, "exit 1", "",
			bad_pid("2147483648"), false},
		Refusal{"Huge", {"99999999999", "Hi"}, "exit 1", "", bad_pid("99999999999"), false},
		Refusal{"ServerGroup", {"--", "-{pid}", "Hi"}, "exit 1", "", bad_pid("-{pid}"),
			true},
		Refusal{"TrailingLetters", {"{pid}abc", "Hi"}, "exit 1", "", bad_pid("{pid}abc"),
			true},
		Refusal{"PlusSign", {"+{pid}", "Hi"}, "exit 1", "", bad_pid("+{pid}"), true},
		Refusal{"LeadingSpace", {" {pid}", "Hi"}, "exit 1", "", bad_pid(" {pid}"), true},
		Refusal{"TrailingSpace", {"{pid} ", "Hi"}, "exit 1", "", bad_pid("{pid} "), true},
		Refusal{"WrapsToServer", {"{pid+2^32}", "Hi"}, "exit 1", "", bad_pid("{pid+2^32}"),
			true},
		Refusal{"PidCheckedBeforeBytes", {"{pid}x", "\xc3"}, "exit 1", "",
			bad_pid("{pid}x"), true},
		// Shown escaped: the error stays one line and sends the terminal nothing.
		Refusal{"Newline", {"12\n34", "Hi"}, "exit 1", "", bad_pid("12\\n34"), false},
		Refusal{"Tab", {"\t{pid}", "Hi"}, "exit 1", "", bad_pid("\\t{pid}"), true},
		Refusal{"EscapeSequence", {"\x1b[2J\x1b]0;x\a", "Hi"}, "exit 1", "",
			bad_pid("\\x1b[2J\\x1b]0;x\\x07"), false},
		Refusal{"QuoteAndBackslash", {"1'2\\", "Hi"}, "exit 1", "", bad_pid("1\\'2\\\\"),
			false},
		Refusal{"DeleteAndHighBytes", {"\x7f\xc3\xa9", "Hi"}, "exit 1", "",
			bad_pid("\\x7f\\xc3\\xa9"), false}),
	[](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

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
	[](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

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
		if (path == quick_client_path) {
			EXPECT_EQ(run.kills, text + " 0 -1\n");
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Pid, ClientCannotSignal,
	testing::Values(Undeliverable{"ReapedChild", vanished_pid},
		// pid_max is at most 2^22: the highest pid the client takes is never a process.
		Undeliverable{"IntMax", [] { return pid_t{2147483647}; }}),
	[](const testing::TestParamInfo<Undeliverable> &info) {
		return std::string(info.param.name);
	});

// As nobody against a server of root, or against init otherwise.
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
	Launch launch = client_launch(quick_client_path, {std::to_string(target), "Hi"}, target);
	launch.unprivileged = geteuid() == 0;
	ClientRun run = run_client(launch);
	if (run.status == "exit 126" || run.status == "exit 127")
		GTEST_SKIP() << "the client cannot run as an unprivileged user here";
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

// The server dies after three digits, the plain client held meanwhile (a
// message long enough that it cannot end first): it stops at its next signal.
TEST(ClientDelivery, StopsWhenTheServerGoes)
{
	std::string message;
	for (int i = 0; i < 1000; i++)
		message.push_back(static_cast<char>('a' + i % 26));
	Server server;
	std::string pid = server.pid_text();
	Process client(client_launch(quick_client_path, {"-p", pid, message}, server.pid()));
	ASSERT_TRUE(server.await_digits(3));
	ASSERT_EQ(kill(client.pid(), SIGSTOP), 0);
	server.process().stop();  // killed and reaped: no zombie left to signal
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	ClientRun run = finish(client);
	EXPECT_EQ(run.status, "exit 1");
	const std::string head = "client: cannot signal process " + pid + " at byte ";
	const std::string tail = " of 1000: No such process\n";
	ASSERT_TRUE(run.err.starts_with(head) && run.err.ends_with(tail)) << run.err;
	std::string byte = run.err.substr(head.size(), run.err.size() - head.size() - tail.size());
	// The byte named is the one whose trace line came last.
	EXPECT_EQ(byte, std::to_string(std::count(run.out.begin(), run.out.end(), '\n')));
	std::string full = trace(message);
	EXPECT_FALSE(run.out.empty());
	EXPECT_LT(run.out.size(), full.size());
	EXPECT_EQ(run.out, full.substr(0, run.out.size()));
	EXPECT_TRUE(run.kills.ends_with(" -1\n")) << run.kills;
}

// ---------------------------------------------------------------- server

struct ServerArgs {
	const char *name;
	std::vector<std::string> args;
};

void PrintTo(const ServerArgs &a, std::ostream *os)
{
	*os << a.name;
}

class ServerStarts : public testing::TestWithParam<ServerArgs> {};

// The pid line is the process's own pid, and nothing follows it unasked.
TEST_P(ServerStarts, AnnouncesItsPidOnly)
{
	Server server(GetParam().args);
	server.settle(300ms);
	EXPECT_EQ(server.output(), server.pid_line());
	EXPECT_TRUE(server.process().running());
}

INSTANTIATE_TEST_SUITE_P(Args, ServerStarts,
	testing::Values(ServerArgs{"None", {}}, ServerArgs{"Ignored", {"1234", "Hi", "-x"}}),
	[](const testing::TestParamInfo<ServerArgs> &info) {
		return std::string(info.param.name);
	});

// Signals sent by hand, the first the moment the pid line is read.
TEST(Server, EchoesSignalsSentByHand)
{
	Server server;
	for (int sig : {SIGUSR1, SIGUSR2, SIGUSR2, SIGUSR1, SIGUSR1, SIGUSR2})
		ASSERT_TRUE(server.echo(sig)) << "after \"" << server.digits() << "\"";
	server.settle();
	EXPECT_EQ(server.output(), server.pid_line() + "100110");
	EXPECT_TRUE(server.process().running());
}

// utime + stime of /proc/<pid>/stat, in clock ticks.
long cpu_ticks(pid_t pid)
{
	FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
	if (f == nullptr)
		return -1;
	char buf[1024] = {};
	size_t n = std::fread(buf, 1, sizeof buf - 1, f);
	std::fclose(f);
	std::string stat(buf, n);
	size_t at = stat.rfind(')');
	long utime = -1;
	long stime = -1;
	// After the name: state, then 10 fields, then utime and stime.
	if (at == std::string::npos
		|| std::sscanf(stat.c_str() + at + 1,
			   " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime)
			!= 2)
		return -1;
	return utime + stime;
}

// Waiting costs no processor time, and the server is still there to answer.
TEST(Server, StaysAliveAndIdle)
{
	Server server;
	ASSERT_TRUE(server.echo(SIGUSR1));
	long before = cpu_ticks(server.pid());
	ASSERT_GE(before, 0);
	std::this_thread::sleep_for(1500ms);
	long after = cpu_ticks(server.pid());
	long ticks_a_second = sysconf(_SC_CLK_TCK);
	EXPECT_TRUE(server.process().running());
	// A loop that spins would use about 1.5 s, 150 ticks at 100 a second.
	EXPECT_LE(after - before, ticks_a_second / 20) << "ticks in 1.5 s of waiting";
	ASSERT_TRUE(server.echo(SIGUSR2));
	EXPECT_EQ(server.output(), server.pid_line() + "10");
}

// ---------------------------------------------------------------- two clients

// Plain clients: A is stopped after its first digits while B sends, then resumed: the
// stream is neither A's bits then B's nor B's then A's.  A sends only ones
// and B mostly zeros, so B's zeros are counted exactly; a one of A may meet
// a one of B as a single pending signal, hence the range for the ones.
TEST(Protocol, TwoClientsInterleave)
{
	const std::string a(100, '\x7f');  // long enough not to end before it is stopped
	const std::string b = "@@@";
	Server server;
	std::string pid = server.pid_text();
	Process first(client_launch(quick_client_path, {"-p", pid, a}, server.pid()));
	ASSERT_TRUE(server.await_digits(3));
	ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
	Process second(client_launch(quick_client_path, {"-p", pid, b}, server.pid()));
	ASSERT_TRUE(server.await_digits(3 + 7));
	ASSERT_EQ(kill(first.pid(), SIGCONT), 0);
	ClientRun run_b = finish(second);
	ClientRun run_a = finish(first);
	server.settle();

	EXPECT_EQ(run_a.status, "exit 0");
	EXPECT_EQ(run_b.status, "exit 0");
	EXPECT_EQ(run_a.out, trace(a));
	EXPECT_EQ(run_b.out, trace(b));
	std::string digits = server.digits();
	EXPECT_EQ(std::count(digits.begin(), digits.end(), '0'), 18);
	long ones = std::count(digits.begin(), digits.end(), '1');
	EXPECT_GE(ones, 700);
	EXPECT_LE(ones, 703);
	EXPECT_NE(digits, bits(a) + bits(b));
	EXPECT_NE(digits, bits(b) + bits(a));
	EXPECT_EQ(digits.find_first_not_of("01"), std::string::npos) << digits;
}

// ---------------------------------------------------------------- receivers

// The first field of /proc/<pid>/syscall (the system call the process sits
// in) and its state letter, or what they are not.
std::string proc_field(pid_t pid, const char *file, const char *key = nullptr)
{
	FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/" + file).c_str(), "r");
	if (f == nullptr)
		return "";
	char line[512];
	std::string found;
	while (std::fgets(line, sizeof line, f) != nullptr) {
		std::string l(line);
		if (key == nullptr || l.starts_with(key)) {
			found = l.substr(key == nullptr ? 0 : std::strlen(key));
			break;
		}
	}
	std::fclose(f);
	size_t start = found.find_first_not_of(" \t");
	return start == std::string::npos
		? ""
		: found.substr(start, found.find_first_of(" \t\n", start) - start);
}

// Waits until done() holds; false at the deadline.
template <typename Done> bool eventually(Done done)
{
	for (auto deadline = Clock::now() + server_deadline; Clock::now() < deadline;) {
		if (done())
			return true;
		std::this_thread::sleep_for(1ms);
	}
	return false;
}

std::string not_a_receiver(pid_t pid)
{
	return "client: process " + std::to_string(pid)
		+ " does not handle SIGUSR1 and SIGUSR2; they would end it or be lost\n";
}

struct ReceiverCase {
	const char *mode;
	bool takes;           // the client goes on
	std::string message;  // of the run; signals to a blocked receiver stay pending for ever
};

void PrintTo(const ReceiverCase &r, std::ostream *os)
{
	*os << r.mode;
}

class ClientChecksReceiver : public testing::TestWithParam<ReceiverCase> {};

// A refusal by the real client: only the check keeps the signals from the
// process, and "A" sent to a process left to the default action would end
// it.  A receiver that takes them gets the message whole.
TEST_P(ClientChecksReceiver, OnlyAProcessThatTakesBothSignals)
{
	const ReceiverCase &r = GetParam();
	Server receiver({r.mode}, receiver_path);
	if (std::string(r.mode) == "sigwait") {
		ASSERT_TRUE(
			eventually([&] { return proc_field(receiver.pid(), "syscall") == "128"; }));
	}
	// Plain: a receiver that does not answer would take a second a bit.
	std::vector<std::string> args = {receiver.pid_text(), r.message};
	if (r.takes)
		args.insert(args.begin(), "-p");
	Process client(
		client_launch(r.takes ? quick_client_path : client_path, args, receiver.pid()));
	ClientRun run = finish(client);
	receiver.settle();
	EXPECT_TRUE(receiver.process().running());
	if (r.takes) {
		EXPECT_EQ(run.status, "exit 0");
		EXPECT_EQ(run.err, "");
		EXPECT_EQ(receiver.digits(),
			std::string(r.mode) == "blocked" ? "" : bits(r.message));
	} else {
		EXPECT_EQ(run.status, "exit 1");
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err, not_a_receiver(receiver.pid()));
		EXPECT_EQ(receiver.digits(), "");
	}
}

INSTANTIATE_TEST_SUITE_P(Modes, ClientChecksReceiver,
	testing::Values(ReceiverCase{"signal", true, "A"}, ReceiverCase{"sigwait", true, "A"},
		ReceiverCase{"blocked", true, ""}, ReceiverCase{"default", false, "A"},
		ReceiverCase{"ignore", false, "A"}, ReceiverCase{"usr1", false, "A"}),
	[](const testing::TestParamInfo<ReceiverCase> &info) {
		return std::string(info.param.mode);
	});

// A zombie has no handlers left; the signals would be lost without a word.
TEST(ClientChecksReceiver, RefusesAZombie)
{
	pid_t zombie = fork();
	ASSERT_GE(zombie, 0);
	if (zombie == 0)
		_exit(0);
	ASSERT_TRUE(eventually([&] { return proc_field(zombie, "status", "State:") == "Z"; }));
	ClientRun run = run_client(client_path, {std::to_string(zombie), "Hi"}, zombie);
	waitpid(zombie, nullptr, 0);
	EXPECT_EQ(run.status, "exit 1");
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err, not_a_receiver(zombie));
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

// ---------------------------------------------------------------- interrupts

// The client stops itself after its tenth signal, the third bit of "b"; the
// test signals it while it is stopped and lets it go on.
constexpr int stop_after = 10;

Launch stopping_client(const Server &server, const std::string &message,
	std::vector<int> ignored = {})
{
	Launch launch =
		client_launch(quick_client_path, {server.pid_text(), message}, server.pid());
	launch.env.push_back("KIV_STOP_AFTER=" + std::to_string(stop_after));
	launch.ignored = std::move(ignored);
	return launch;
}

struct Interrupt {
	const char *name;
	std::vector<int> signals;  // sent while the client is stopped
	std::string status;
	std::string err;
	std::string digits;  // of "abc", as far as they went
};

void PrintTo(const Interrupt &i, std::ostream *os)
{
	*os << i.name;
}

class ClientInterrupted : public testing::TestWithParam<Interrupt> {};

TEST_P(ClientInterrupted, FinishesTheByteOrSaysItDidNot)
{
	const Interrupt &i = GetParam();
	Server server;
	Process client(stopping_client(server, "abc"));
	ASSERT_TRUE(wait_stopped(client));
	for (int sig : i.signals)
		ASSERT_EQ(kill(client.pid(), sig), 0);
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	ClientRun run = finish(client);
	server.settle();
	EXPECT_EQ(run.status, i.status);
	EXPECT_EQ(run.err, i.err);
	EXPECT_EQ(server.digits(), i.digits);
	std::string trace_abc = trace("abc");
	EXPECT_EQ(run.out, trace_abc.substr(0, std::min(run.out.size(), trace_abc.size())));
}

const std::string whole_ab =
	"client: interrupted by {sig} after 2 of 3 bytes; each byte sent is whole\n";

std::string named(std::string text, const char *sig)
{
	return text.replace(text.find("{sig}"), 5, sig);
}

INSTANTIATE_TEST_SUITE_P(Signals, ClientInterrupted,
	testing::Values(Interrupt{"Int", {SIGINT}, "killed by Interrupt", named(whole_ab, "SIGINT"),
				bits("ab")},
		Interrupt{"Term", {SIGTERM}, "killed by Terminated", named(whole_ab, "SIGTERM"),
			bits("ab")},
		Interrupt{"Hup", {SIGHUP}, "killed by Hangup", named(whole_ab, "SIGHUP"),
			bits("ab")},
		// The kernel hands over SIGINT first: the second one ends the client
                // three bits into "b".
		Interrupt{"Twice", {SIGINT, SIGTERM}, "killed by Terminated",
			"client: interrupted again by SIGTERM in byte 2 of 3: the server's stream "
			"is now misaligned\n",
			bits("a") + bits("b").substr(0, 3)}),
	[](const testing::TestParamInfo<Interrupt> &info) { return std::string(info.param.name); });

// A background job starts with SIGINT ignored, and it stays so.
TEST(ClientInterrupt, IgnoredAtStartStaysIgnored)
{
	Server server;
	Process client(stopping_client(server, "abc", {SIGINT}));
	ASSERT_TRUE(wait_stopped(client));
	ASSERT_EQ(kill(client.pid(), SIGINT), 0);
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	ClientRun run = finish(client);
	ASSERT_TRUE(server.await_digits(21));
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.out, trace("abc"));
	EXPECT_EQ(server.digits(), bits("abc"));
}

// The trace's reader goes away (`client ... | head -c 1`): the writes fail,
// the bits still go.
TEST(ClientInterrupt, TraceReaderGoneStopsNothing)
{
	Server server;
	Pipe trace;
	Launch launch = stopping_client(server, "abc");
	launch.out = trace.write.get();
	Process client(launch);
	trace.write.reset();
	ASSERT_TRUE(wait_stopped(client));
	trace.read.reset();
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	ClientRun run = finish(client);
	ASSERT_TRUE(server.await_digits(21));
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(server.digits(), bits("abc"));
}

// ---------------------------------------------------------------- server output

enum class Output {
	closed,       // by the shell that becomes the server
	full,         // /dev/full
	reader_gone,  // a pipe whose reader goes once it has read the pid line
};

struct OutputFailure {
	const char *name;
	Output output;
	std::string err;
};

void PrintTo(const OutputFailure &o, std::ostream *os)
{
	*os << o.name;
}

class ServerOutputFails : public testing::TestWithParam<OutputFailure> {};

TEST_P(ServerOutputFails, SaysSoAndExits)
{
	const OutputFailure &o = GetParam();
	Launch launch;
	launch.argv = {server_path};
	kiv_test::Fd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
	ASSERT_TRUE(full);
	Pipe out;
	if (o.output == Output::closed)
		launch.argv = {"/bin/sh", "-c", "exec \"$0\" >&-", server_path};
	launch.out = o.output == Output::full ? full.get() : out.write.get();
	Process server(launch);
	out.write.reset();
	if (o.output == Output::reader_gone) {
		std::string pid_line;
		ASSERT_TRUE(read_until(out.read.get(), pid_line, Clock::now() + server_deadline,
			[](const std::string &t) { return t.ends_with("\n"); }));
		out.read.reset();
		ASSERT_EQ(kill(server.pid(), SIGUSR1), 0);
	}
	std::string err;
	if (!read_all({{server.err(), &err}}, Clock::now() + server_deadline)) {
		ADD_FAILURE() << "the server did not end";
		server.stop();
	}
	EXPECT_EQ(err, o.err);
	EXPECT_EQ(describe(server.wait()), "exit 1");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ServerOutputFails,
	testing::Values(OutputFailure{"Closed", Output::closed,
				"server: cannot write the pid line: Bad file descriptor\n"},
		OutputFailure{"DeviceFull", Output::full,
			"server: cannot write the pid line: No space left on device\n"},
		OutputFailure{"ReaderGone", Output::reader_gone,
			"server: cannot write a digit: Broken pipe\n"}),
	[](const testing::TestParamInfo<OutputFailure> &info) {
		return std::string(info.param.name);
	});

// Both signals pending when the server goes on: the kernel hands over
// SIGUSR1 first.  Were SIGUSR2 let in while the SIGUSR1 handler starts, its
// digit would come first.
TEST(Server, DigitsInTheOrderTheSignalsAreTaken)
{
	Server server;
	ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
	ASSERT_TRUE(
		eventually([&] { return proc_field(server.pid(), "status", "State:") == "T"; }));
	ASSERT_EQ(kill(server.pid(), SIGUSR2), 0);
	ASSERT_EQ(kill(server.pid(), SIGUSR1), 0);
	ASSERT_EQ(kill(server.pid(), SIGCONT), 0);
	ASSERT_TRUE(server.await_digits(2));
	EXPECT_EQ(server.digits(), "10");
}

// ---------------------------------------------------------------- help

// --help and --version answer on standard output, status 0, and the server
// does not start.
TEST(Programs, AnswerHelpAndVersion)
{
	struct Program {
		const char *path;
		const char *name;
		std::vector<const char *> listed;  // in the help text
	};
	const std::vector<Program> programs = {
		{client_path, "client",
			{"usage: ./client [-p] [-8] [server pid] [message]\n", "-p, --plain",
				"-8, --eight-bit", "--help", "Exit status:"}},
		{server_path, "server",
			{"usage: ./server\n", "Options:", "--help", "Exit status:"}}};
	for (const Program &p : programs) {
		for (const char *option : {"-h", "--help", "--version"}) {
			SCOPED_TRACE(std::string(p.name) + " " + option);
			ClientRun run = run_client(p.path, {option}, 0);
			EXPECT_EQ(run.status, "exit 0");
			EXPECT_EQ(run.err, "");
			if (option == std::string("--version")) {
				EXPECT_EQ(run.out,
					std::string(p.name) + " (libkiv) " + KIV_VERSION + "\n");
				continue;
			}
			EXPECT_TRUE(run.out.starts_with("usage: ./")) << run.out;
			for (const char *listed : p.listed)
				EXPECT_NE(run.out.find(listed), std::string::npos) << listed;
		}
	}
}

// ---------------------------------------------------------------- answers

// A long message for the real client: long enough to be under way when the
// test acts, with a pattern that shows a lost, doubled or shifted bit.
std::string long_message(size_t size)
{
	std::string message;
	for (size_t i = 0; i < size; i++)
		message.push_back(static_cast<char>('a' + i % 26));
	return message;
}

// The new client against a receiver that never answers (installed with
// signal(), as a plain server is): each bit once, no sooner than a second
// after the one before.  Three bits show the pace.
TEST(Compatibility, ClientKeepsThePaceOfAReceiverThatDoesNotAnswer)
{
	Server receiver({"signal"}, receiver_path);
	auto start = Clock::now();
	Process client(client_launch(client_path, {receiver.pid_text(), "H"}, receiver.pid()));
	for (size_t k = 1; k <= 3; k++) {
		ASSERT_TRUE(receiver.await_digits(k)) << "digit " << k;
		EXPECT_GE(Clock::now() - start, std::chrono::seconds(k - 1))
			<< "digit " << k << " came early";
	}
	receiver.settle();
	EXPECT_EQ(receiver.digits(), bits("H").substr(0, 3));
	EXPECT_TRUE(client.running());
}

// This test process as a sender that would see any answer: SIGUSR1 blocked
// and waited for.  Only a signal queued with the tag is answered, with its
// own value, by the server's pid; a second sending of a value is answered
// without a second digit.
TEST(Compatibility, ServerAnswersOnlyTaggedQueuedSignals)
{
	sigset_t answer, old;
	sigemptyset(&answer);
	sigaddset(&answer, SIGUSR1);
	ASSERT_EQ(sigprocmask(SIG_BLOCK, &answer, &old), 0);
	Server server;
	const int tagged = static_cast<int>(0x6b000000u | 12345);
	struct Send {
		const char *name;
		bool queued;
		int sig;
		int value;
		bool answered;
		std::string digits;  // all so far
	};
	for (const Send &send : {Send{"kill 1", false, SIGUSR1, 0, false, "1"},
		     Send{"kill 0", false, SIGUSR2, 0, false, "10"},
		     Send{"untagged", true, SIGUSR2, 12345, false, "100"},
		     Send{"tagged", true, SIGUSR1, tagged, true, "1001"},
		     Send{"tagged again", true, SIGUSR1, tagged, true, "1001"},
		     Send{"next value", true, SIGUSR2, tagged + 1, true, "10010"},
		     // A repeat taken after the next bit, as when the kernel hands
	             // over a SIGUSR1 before an older SIGUSR2.
		     Send{"late repeat", true, SIGUSR1, tagged, true, "10010"},
		     Send{"value after", true, SIGUSR1, tagged + 2, true, "100101"},
		     // Overtaken by two SIGUSR1 bits, still a repeat.
		     Send{"two behind", true, SIGUSR2, tagged, true, "100101"},
		     // Far from the last value: a new client that has the same pid.
		     Send{"new client", true, SIGUSR2, tagged + 5000, true, "1001010"}}) {
		SCOPED_TRACE(send.name);
		sigval value{};
		value.sival_int = send.value;
		ASSERT_EQ(send.queued ? sigqueue(server.pid(), send.sig, value)
				      : kill(server.pid(), send.sig),
			0);
		siginfo_t info{};
		timespec wait = {0, 300000000};
		int got = sigtimedwait(&answer, &info, &wait);
		if (send.answered) {
			ASSERT_EQ(got, SIGUSR1);
			EXPECT_EQ(info.si_code, SI_QUEUE);
			EXPECT_EQ(info.si_pid, server.pid());
			EXPECT_EQ(info.si_value.sival_int, send.value);
		} else {
			EXPECT_EQ(got, -1);
			EXPECT_EQ(errno, EAGAIN);
		}
		ASSERT_TRUE(server.await_digits(send.digits.size()));
		server.settle(50ms);
		EXPECT_EQ(server.digits(), send.digits);
	}
	sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The fifth answer (to the fourth bit) vanishes on its way: the client sends
// that bit again with the same value, and the server answers it without a
// second digit.
TEST(Answers, LostAnswerGivesARepeatAndNoSecondDigit)
{
	Server server;
	Launch launch = client_launch(quick_client_path, {server.pid_text(), "Hi"}, server.pid());
	launch.env.push_back("KIV_DROP_ANSWER=5");
	ClientRun run = run_client(launch);
	ASSERT_TRUE(server.await_digits(14));
	server.settle();
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.out, trace("Hi"));
	EXPECT_EQ(server.digits(), bits("Hi"));
	auto [log, values] = queued_values(run.kills);
	ASSERT_EQ(values.size(), 16u) << run.kills;  // the question, 14 bits, one again
	EXPECT_EQ(values[4], values[5]);
	values.erase(values.begin() + 5);
	expect_counted(values);
}

// Two real clients at full speed into one server, one sending only ones and
// the other mostly zeros: the bits interleave, and the counts show that not
// one was lost or doubled.
TEST(Answers, TwoClientsAtFullSpeedLoseNothing)
{
	const std::string ones(2000, '\x7f');
	const std::string zeros(2000, '@');
	Server server;
	Process a(client_launch(client_path, {server.pid_text(), ones}, server.pid()));
	Process b(client_launch(client_path, {server.pid_text(), zeros}, server.pid()));
	ClientRun run_a = finish(a);
	ClientRun run_b = finish(b);
	EXPECT_EQ(run_a.status, "exit 0");
	EXPECT_EQ(run_b.status, "exit 0");
	EXPECT_EQ(run_a.out, trace(ones));
	EXPECT_EQ(run_b.out, trace(zeros));
	ASSERT_TRUE(server.await_digits(7 * 4000));
	server.settle();
	std::string digits = server.digits();
	EXPECT_EQ(digits.size(), 7u * 4000);
	EXPECT_EQ(std::count(digits.begin(), digits.end(), '1'), 7 * 2000 + 2000);
	EXPECT_EQ(std::count(digits.begin(), digits.end(), '0'), 6 * 2000);
}

// A server stopped for two seconds mid-transfer: the client keeps sending
// the bit again once a second, and when the server goes on the message
// arrives whole.
TEST(Answers, StoppedServerLosesNothing)
{
	const std::string message = long_message(4000);
	Server server;
	Process client(client_launch(client_path, {server.pid_text(), message}, server.pid()));
	ASSERT_TRUE(server.await_digits(100));
	ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
	std::this_thread::sleep_for(2s);
	ASSERT_EQ(kill(server.pid(), SIGCONT), 0);
	ClientRun run = finish(client);
	ASSERT_TRUE(server.await_digits(7 * message.size()));
	server.settle();
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(server.digits(), bits(message));
}

// A server killed mid-transfer: the next answer does not come, the process
// is gone, and the client says so with status 1, a fraction of a second
// later rather than at the end of the message.
TEST(Answers, KilledServerEndsTheClient)
{
	const std::string message = long_message(100000);
	Server server;
	std::string pid = server.pid_text();
	Process client(client_launch(client_path, {pid, message}, server.pid()));
	ASSERT_TRUE(server.await_digits(100));
	server.process().stop();
	auto killed = Clock::now();
	ClientRun run = finish(client);
	EXPECT_LT(Clock::now() - killed, 3s);
	EXPECT_EQ(run.status, "exit 1");
	EXPECT_TRUE(run.err.starts_with("client: cannot signal process " + pid + " at byte "))
		<< run.err;
	EXPECT_TRUE(run.err.ends_with(" of 100000: No such process\n")) << run.err;
}

}  // namespace
