// The client delivering messages: its trace, the server's digits, its signal
// log, the pace, and what it says on a terminal.  See programs.hpp for the
// clients and the server these tests run.
#include <gtest/gtest.h>

#include "programs.hpp"
#include "proc.hpp"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kiv_test;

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
		expect_counted(values, d.message.empty() ? 7 : d.digits.size() / d.message.size());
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
	row_name);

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
		EXPECT_EQ(server.output(), server.pid_line() + bit_digits(message));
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
	EXPECT_EQ(server.digits(), bit_digits("A"));
}

// Short options combined: plain, eight bits a byte.
TEST(ClientDelivery, CombinedShortOptions)
{
	Server server;
	ClientRun run =
		run_client(quick_client_path, {"-p8", server.pid_text(), "\xe9"}, server.pid());
	ASSERT_TRUE(server.await_digits(8));
	server.settle();
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.out, "\xe9 233 11101001\n11101001");
	EXPECT_EQ(run.kills, kills(server.pid(), "11101001", true));
	EXPECT_EQ(server.digits(), "11101001");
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
	launch.env.push_back("TERM=xterm");  // a terminal that takes escape sequences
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
	std::string terminal = terminal_text(master);
	const std::string announced =
		"client: sending 1 byte to process " + server.pid_text() + ", 7 s (7 s a byte)\n";
	const std::string progress = "\rclient: 1 of 1 byte, 0.1 bytes/s, 0.0 s left\033[K";
	const std::string summary = "\rclient: sent 1 byte in 7.";
	ASSERT_TRUE(terminal.starts_with(announced + progress + summary)) << terminal;
	EXPECT_TRUE(terminal.ends_with(" s, 0.1 bytes/s\033[K\n")) << terminal;
	EXPECT_EQ(std::count(terminal.begin(), terminal.end(), '\n'), 2);
}

// On a terminal, one line says what is coming, once the server is this
// client's: plain, before the first signal; queued, once the question is
// answered.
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
		std::string terminal = terminal_text(master);

		EXPECT_EQ(run.status, "exit 0");
		EXPECT_EQ(terminal,
			"client: sending 2 bytes to process " + server.pid_text() + row.line);
		EXPECT_EQ(run.out, trace("Hi"));
	}
}

// The server dies after three digits, the plain client held meanwhile (a
// message long enough that it cannot end first): it stops before its next
// signal and says the server is gone at that byte.
TEST(ClientDelivery, StopsWhenTheServerGoes)
{
	const std::string message = long_message(1000);
	Server server;
	std::string pid = server.pid_text();
	Process client(client_launch(quick_client_path, {"-p", pid, message}, server.pid()));
	ASSERT_TRUE(server.await_digits(3));
	ASSERT_EQ(kill(client.pid(), SIGSTOP), 0);
	server.process().stop();  // killed and reaped: no zombie left to signal
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	ClientRun run = finish(client);
	EXPECT_EQ(run.status, "exit 1");
	const std::string head = "client: server gone at byte ";
	const std::string tail = " of 1000: process " + pid + " has ended\n";
	ASSERT_TRUE(run.err.starts_with(head) && run.err.ends_with(tail)) << run.err;
	std::string byte = run.err.substr(head.size(), run.err.size() - head.size() - tail.size());
	// The byte named is the one whose trace line came last.
	EXPECT_EQ(byte, std::to_string(std::count(run.out.begin(), run.out.end(), '\n')));
	std::string full = trace(message);
	EXPECT_FALSE(run.out.empty());
	EXPECT_LT(run.out.size(), full.size());
	EXPECT_EQ(run.out, full.substr(0, run.out.size()));
	// Found gone through its pidfd before the next bit: nothing else was sent.
	EXPECT_EQ(run.kills.find(" -1\n"), std::string::npos) << run.kills;
}

// Every bit answered, the server killed before the hand-back (the client
// stopped right after the answer to its last bit): the end of the message
// was never confirmed, so its record may not have been written: status 1.
TEST(ClientDelivery, ServerGoneBeforeConfirmingIsAFailure)
{
	Server server;
	std::string pid = server.pid_text();
	Launch launch = client_launch(quick_client_path, {pid, "Hi"}, server.pid());
	launch.env.push_back("KIV_STOP_AT_ANSWER=14");
	Process client(launch);
	ASSERT_TRUE(wait_stopped(client));
	server.process().stop();
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	ClientRun run = finish(client);
	EXPECT_EQ(run.status, "exit 1");
	EXPECT_EQ(run.out, trace("Hi"));
	EXPECT_EQ(run.err,
		"client: the server did not confirm the end of the message: process " + pid
			+ " has ended\n");
}

// On a terminal a stall is told on the progress line, and so is its end:
// each overwrites the line, and the summary ends it.
TEST(ClientDelivery, StallOnTheProgressLine)
{
	auto [master, slave] = open_terminal();
	const std::string message = long_message(4000);
	Server server;
	Fd null(open("/dev/null", O_WRONLY | O_CLOEXEC));
	Launch launch =
		client_launch(quick_client_path, {server.pid_text(), message}, server.pid());
	launch.err = slave.get();
	launch.out = null.get();  // the trace elsewhere: the progress line is shown
	launch.env.push_back("TERM=xterm");
	Process client(launch);
	slave.reset();
	ASSERT_TRUE(server.await_digits(100));
	ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
	ASSERT_TRUE(eventually([&] { return status_field(server.pid(), "State") == "T"; }));
	std::string terminal;  // stopped until the client has said so
	ASSERT_TRUE(read_until(master.get(), terminal, Clock::now() + client_deadline,
		[](const std::string &t) { return t.ends_with(": it is stopped\033[K"); }))
		<< terminal;
	ASSERT_EQ(kill(server.pid(), SIGCONT), 0);
	terminal += terminal_text(master);
	ClientRun run = finish(client);
	EXPECT_EQ(run.status, "exit 0");
	const std::string p = "\rclient: process " + server.pid_text();
	std::size_t stall = terminal.find(p + " does not answer at byte ");
	std::size_t again = terminal.find(p + " answers again\033[K");
	ASSERT_NE(stall, std::string::npos) << terminal;
	ASSERT_NE(again, std::string::npos) << terminal;
	EXPECT_LT(stall, again);
	EXPECT_NE(terminal.find(" of 4000: it is stopped\033[K", stall), std::string::npos)
		<< terminal;
	EXPECT_EQ(terminal.find(p + " does not answer", stall + 1), std::string::npos) << terminal;
	EXPECT_TRUE(terminal.ends_with(" bytes/s\033[K\n")) << terminal;
	ASSERT_TRUE(server.await_digits(7 * message.size()));
	server.settle();
	EXPECT_EQ(server.digits(), bit_digits(message));
}

// -f: the file's bytes exactly, its last newline included, NUL bytes with or
// without -8; "-" reads standard input.
TEST(ClientDelivery, FileAsTheMessage)
{
	struct Row {
		const char *name;
		std::vector<std::string> options;  // "{file}" stands for the file's path
		std::string contents;
		std::string trace;  // with -8; "" for trace(contents)
	};
	const std::vector<Row> rows = {{"ends in a newline", {"-f", "{file}"}, "two\nlines\n", ""},
		{"NUL bytes, seven bits", {"-f", "{file}"}, std::string("\0x\0", 3), ""},
		{"NUL and 0xff, eight bits", {"-8", "-f", "{file}"}, std::string("a\0\xff", 3),
			std::string(
				"a 97 1100001\n01100001\0 0 0\n00000000\xff 255 11111111\n11111111",
				58)},
		{"standard input", {"-f", "-"}, "from stdin\n", ""},
		{"standard input, long option", {"--file=-"}, "x", ""}};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		TempDir dir;
		std::string file = dir.file("message", row.contents);
		Fd input = memory_file(row.contents);
		Server server;
		std::vector<std::string> args = row.options;
		for (std::string &a : args)
			a = a == "{file}" ? file : a;
		args.push_back(server.pid_text());
		Launch launch = client_launch(quick_client_path, args, server.pid());
		launch.in = input.get();
		ClientRun run = run_client(launch);
		int bits = row.trace.empty() ? 7 : 8;
		ASSERT_TRUE(server.await_digits(bits * row.contents.size()));
		server.settle();
		EXPECT_EQ(run.status, "exit 0") << run.err;
		EXPECT_EQ(run.out, row.trace.empty() ? trace(row.contents) : row.trace);
		EXPECT_EQ(server.digits(), bit_digits(row.contents, bits));
	}
}

// A byte that seven bits cannot carry, anywhere in the file: nothing is sent.
TEST(ClientDelivery, FileWithAHighByteIsRefusedWhole)
{
	TempDir dir;
	std::string file = dir.file("message", "caf\xc3\xa9\n");
	Server server;
	ClientRun run =
		run_client(quick_client_path, {"-f", file, server.pid_text()}, server.pid());
	EXPECT_EQ(run.status, "exit 1");
	EXPECT_EQ(run.err,
		"client: byte 4 of the message (0xc3) does not fit in seven bits; -8 sends eight "
		"bits a byte\n");
	EXPECT_EQ(run.kills, "");
	server.settle();
	EXPECT_EQ(server.digits(), "");
}

// Inside a PID namespace of its own, so that no other process takes a pid
// meanwhile: a server, a real client sending to it, the client stopped once
// digits arrive, the server killed and reaped, its pid given to the next
// process (ns_last_pid) by starting a receiver that writes a digit for every
// user signal, the client continued.  Prints the pids, the client's status
// and standard error, and what the receiver wrote once nothing is pending
// for it.
const char *const reused_pid_script = R"script(
server=$1 client=$2 receiver=$3 option=$4
dir=$(mktemp -d)
"$server" > "$dir/server" & spid=$!
until [ -s "$dir/server" ]; do sleep 0.01; done
message=$(head -c 3000 /dev/zero | tr '\0' a)
"$client" $option "$spid" "$message" > /dev/null 2> "$dir/err" & cpid=$!
until [ "$(stat -c %s "$dir/server")" -gt "$((${#spid} + 3))" ]; do sleep 0.01; done
kill -STOP "$cpid"
kill -KILL "$spid"; wait "$spid"
echo "$((spid - 1))" > /proc/sys/kernel/ns_last_pid
"$receiver" signal > "$dir/receiver" & rpid=$!
until [ -s "$dir/receiver" ]; do sleep 0.01; done
kill -CONT "$cpid"
wait "$cpid"; status=$?
until grep -q '^State:.S' "/proc/$rpid/status" \
	&& grep -q '^SigPnd:.0*$' "/proc/$rpid/status" \
	&& grep -q '^ShdPnd:.0*$' "/proc/$rpid/status"; do sleep 0.01; done
echo "server $spid receiver $rpid status $status"
cat "$dir/err"
echo "receiver wrote: $(tail -c +$((${#rpid} + 2)) "$dir/receiver")"
rm -r "$dir"
)script";

}  // namespace

// The server gone and its pid taken by another process that takes the user
// signals: the client, queued or plain, sends that process nothing, and
// ends with status 1 saying at which byte its server went.
TEST(ClientDelivery, ReusedPidOfAGoneServerIsSentNothing)
{
	for (std::string option : {"--", "--plain"}) {
		SCOPED_TRACE(option);
		Launch launch;
		launch.argv = {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "bash", "-c",
			reused_pid_script, "bash", server_path, client_path, receiver_path, option};
		if (geteuid() != 0)  // root of a user namespace of its own may write ns_last_pid
			launch.argv.insert(launch.argv.begin() + 1, {"--user", "--map-root-user"});
		Finished run = kiv_test::run(launch, Clock::now() + client_deadline);
		if (run.status != "exit 0" && run.err.starts_with("unshare: "))
			GTEST_SKIP() << "no PID namespace of the test's own here: " << run.err;
		ASSERT_EQ(run.status, "exit 0") << run.err;
		std::istringstream lines(run.out);
		std::string word, server, receiver, status;
		lines >> word >> server >> word >> receiver >> word >> status;
		ASSERT_EQ(receiver, server) << run.out;
		EXPECT_EQ(status, "1") << run.out;
		std::string rest(std::istreambuf_iterator<char>(lines), {});
		const std::string head = "\nclient: server gone at byte ";
		const std::string tail =
			" of 3000: process " + server + " has ended\nreceiver wrote: \n";
		EXPECT_TRUE(rest.starts_with(head) && rest.ends_with(tail)) << rest;
	}
}
