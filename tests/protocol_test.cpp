// The protocol between clients and servers: plain clients at once, a
// receiver that does not answer, the answers and what a lost one, a
// stopped, blocked or killed server do.  Clients of the acknowledged
// protocol at once are in client_turns_test.cpp, a full signal queue in
// client_queue_test.cpp.
#include <gtest/gtest.h>

#include "programs.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <vector>

#include "proc.hpp"
#include "protocol.h"

namespace {

using namespace kiv_test;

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
	EXPECT_NE(digits, bit_digits(a) + bit_digits(b));
	EXPECT_NE(digits, bit_digits(b) + bit_digits(a));
	EXPECT_EQ(digits.find_first_not_of("01"), std::string::npos) << digits;
}

// --plain against a receiver that never answers (installed with signal(),
// as a plain server is): each bit once, no sooner than a second after the
// one before.  Three bits show the pace.
TEST(Compatibility, PlainClientKeepsThePaceOfAPlainReceiver)
{
	Server receiver({"signal"}, receiver_path);
	auto start = Clock::now();
	Process client(
		client_launch(client_path, {"--plain", receiver.pid_text(), "H"}, receiver.pid()));
	for (size_t k = 1; k <= 3; k++) {
		ASSERT_TRUE(receiver.await_digits(k)) << "digit " << k;
		EXPECT_GE(Clock::now() - start, std::chrono::seconds(k - 1))
			<< "digit " << k << " came early";
	}
	receiver.settle();
	EXPECT_EQ(receiver.digits(), bit_digits("H").substr(0, 3));
	EXPECT_TRUE(client.running());
}

// Processes that catch both user signals for their own purposes and not the
// question: a plain receiver, and a shell whose trap ends it.  Without
// --plain they are sent nothing, not even the question, and told to use it.
TEST(Compatibility, ReceiverThatCannotTakeTheQuestionIsSentNothing)
{
	struct Row {
		const char *name;
		std::vector<std::string> args;
		const char *path;
	};
	const std::string trap = "trap 'exit 3' USR1 USR2; echo $$; while :; do sleep 1; done";
	for (const Row &row : {Row{"plain receiver", {"signal"}, receiver_path},
		     Row{"shell with a trap", {"-c", trap}, "/bin/sh"}}) {
		SCOPED_TRACE(row.name);
		Server receiver(row.args, row.path);
		ASSERT_TRUE(eventually([&] {
			return (status_mask(receiver.pid(), "SigCgt") & signal_bit(SIGUSR1)) != 0;
		}));
		ClientRun run =
			run_client(quick_client_path, {receiver.pid_text(), "hi"}, receiver.pid());
		EXPECT_EQ(run.status, "exit 1");
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err, plain_only(receiver.pid()));
		EXPECT_EQ(run.kills, receiver.pid_text() + " 0 0\n");
		receiver.settle();
		EXPECT_TRUE(receiver.process().running());
		EXPECT_EQ(receiver.digits(), "");
	}
}

// This test process as a sender that would see any answer: both user
// signals blocked (a server answers no process that could not take the
// answer), SIGUSR1 waited for.  Only the holder's signals queued with the tag are
// answered, with their own value, by the server's pid: the question, each
// next bit, and a bit sent again, without a second digit, and the hand-back
// with the next counter value.  Signals sent with kill, or queued without
// the tag, are written and never answered; granted after a plain bit that
// left its byte unfinished, the holder's message begins after a cut mark.
// The holder's digits wait for their byte: handed back inside it, the byte
// is dropped and the cut marked.
TEST(Compatibility, ServerAnswersOnlyTheHoldersTaggedSignals)
{
	BlockedSignals answer({SIGUSR1, SIGUSR2});
	Server server;
	const int q = static_cast<int>(0x6b000000u | 12345);
	const int release = static_cast<int>(0x6c000000u | 12348);
	struct Send {
		const char *name;
		bool queued;
		int sig;
		int value;
		bool answered;
		std::string digits;  // all so far
	};
	for (const Send &send : {Send{"kill 1", false, SIGUSR1, 0, false, "1"},
		     Send{"a bit before any question", true, SIGUSR1, q + 1, false, "1"},
		     Send{"question", true, SIGURG, q, true, "1\n"},
		     Send{"kill 0 while held", false, SIGUSR2, 0, false, "1\n0"},
		     Send{"untagged", true, SIGUSR2, 12345, false, "1\n00"},
		     Send{"next value", true, SIGUSR1, q + 1, true, "1\n00"},
		     Send{"sent again", true, SIGUSR1, q + 1, true, "1\n00"},
		     Send{"out of turn", true, SIGUSR2, q + 3, false, "1\n00"},
		     Send{"behind", true, SIGUSR2, q, false, "1\n00"},
		     Send{"next after those", true, SIGUSR2, q + 2, true, "1\n00"},
		     Send{"hand-back without the counter", true, SIGURG, 0x6c000000, false,
			     "1\n00"},
		     Send{"hand-back past the counter", true, SIGURG, release + 1, false, "1\n00"},
		     Send{"hand-back", true, SIGURG, release, true, "1\n00\n"},
		     Send{"a bit after it", true, SIGUSR1, q + 3, false, "1\n00\n"}}) {
		SCOPED_TRACE(send.name);
		sigval value{};
		value.sival_int = send.value;
		ASSERT_EQ(send.queued ? sigqueue(server.pid(), send.sig, value)
				      : kill(server.pid(), send.sig),
			0);
		siginfo_t info{};
		timespec wait = {0, 300000000};
		int got = sigtimedwait(&answer.set(), &info, &wait);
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
	EXPECT_EQ(server.digits(), bit_digits("Hi"));
	auto [log, values] = queued_values(run.kills);
	// The question, 14 bits, one again, the hand-back.
	ASSERT_EQ(values.size(), 17u) << run.kills;
	EXPECT_EQ(values[4], values[5]);
	values.erase(values.begin() + 5);
	expect_counted(values);
}

// ---------------------------------------------------------------- rarer replies

// A server's rarer replies, from scripted_server, each where the client has
// a way of its own to take it: what the client then says and does, what
// the server wrote, how many hand-backs it sent.
struct RareReply {
	std::string name;
	std::vector<std::string> script;  // scripted_server's words
	std::string status;
	std::string err;  // with {pid} for the server's
	std::string digits;
	long hand_backs;  // -1: as the client's end has them, not the row's point
};

void PrintTo(const RareReply &r, std::ostream *os)
{
	*os << r.name;
}

class RareReplies : public testing::TestWithParam<RareReply> {};

TEST_P(RareReplies, EachTakenAsItsOwn)
{
	const RareReply &row = GetParam();
	Server server(row.script, scripted_server_path);
	ClientRun run = run_client(quick_client_path, {server.pid_text(), "Hi"}, server.pid());
	server.settle(50ms);  // each digit is written before its answer goes
	EXPECT_EQ(run.status, row.status);
	EXPECT_EQ(run.err, with_pid(row.err, server.pid()));
	EXPECT_EQ(server.digits(), row.digits);
	auto values = queued_values(run.kills).second;
	auto hand_backs = std::count_if(values.begin(), values.end(),
		[](long v) { return protocol::is_hand_back(static_cast<int>(v)); });
	if (row.hand_backs >= 0) {
		EXPECT_EQ(hand_backs, row.hand_backs) << run.kills;
	}
}

INSTANTIATE_TEST_SUITE_P(Server, RareReplies,
	testing::Values(
		// Told busy and not recorded, the waiting client is granted only
                // once it asks again.
		RareReply{"NotRecordedWhileWaiting", {"unrecorded"}, "exit 0", "", bit_digits("Hi"),
			1},
		// A busy answer still pending when the grant is taken is dropped,
                // not read as the answer to the first bit.
		RareReply{"LateBusyBeforeTheGrant", {"late-busy"}, "exit 0", "", bit_digits("Hi"),
			1},
		// A busy answer to a bit: the turn is lost, the message cut there.
		RareReply{"BusyAnswerToABit", {"busy-bit", "3"}, "exit 1",
			"client: process {pid} answered busy at byte 1 of 2: it serves another "
			"client now, and this message is cut there\n",
			bit_digits("H").substr(0, 2), -1},
		// The first hand-back unanswered: it goes again.
		RareReply{"HandBackUnanswered", {"deaf-hand-back"}, "exit 0", "", bit_digits("Hi"),
			2},
		// No hand-back answered: the message may not be kept, and the client
                // says so, after a stall notice, once the patience of a server that
                // nothing holds up has passed.
		RareReply{"EndNeverConfirmed", {"unconfirmed"}, "exit 1",
			"client: process {pid} does not answer after the last byte: no answer "
			"within "
				+ quick_seconds(client::stall_after)
				+ "\nclient: the server did not confirm the end of the message: "
				  "no answer within "
				+ quick_seconds(client::answer_patience) + "\n",
			bit_digits("Hi"), -1}),
	row_name);

// A server stopped mid-transfer until the client has said so: the client
// keeps sending the bit again, says that the server is stopped once a stall
// has lasted and again when it answers, and the message arrives whole, once.
TEST(Answers, StoppedServerLosesNothing)
{
	const std::string message = long_message(4000);
	Server server;
	Process client(
		client_launch(quick_client_path, {server.pid_text(), message}, server.pid()));
	ASSERT_TRUE(server.await_digits(100));
	ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
	ASSERT_TRUE(eventually([&] { return status_field(server.pid(), "State") == "T"; }));
	std::string said;
	ASSERT_TRUE(read_line(client.err(), said, Clock::now() + client_deadline));
	EXPECT_TRUE(client.running());
	ASSERT_EQ(kill(server.pid(), SIGCONT), 0);
	expect_delivered_after_stall(client, server, message, "it is stopped", said);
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
	EXPECT_TRUE(run.err.starts_with("client: server gone at byte ")) << run.err;
	EXPECT_TRUE(run.err.ends_with(" of 100000: process " + pid + " has ended\n")) << run.err;
}

// ---------------------------------------------------------------- stalls

// The server blocked in write(2): its output pipe cut down to a page, then
// filled with digits by signals sent with kill.  How many it took.
std::size_t block_in_write(Server &server)
{
	fcntl(server.process().out(), F_SETPIPE_SZ, 4096);
	const std::string in_write = std::to_string(SYS_write);
	for (auto deadline = Clock::now() + server_deadline; Clock::now() < deadline;) {
		for (int i = 0; i < 64; i++)
			kill(server.pid(), SIGUSR1);
		std::this_thread::sleep_for(1ms);
		if (current_syscall(server.pid()) == in_write
			&& status_field(server.pid(), "State") == "S")
			break;
	}
	return server.digits().size();
}

// What holds a server up as the test makes it and lets it go: stopped and
// continued, or blocked in write and its output read.
struct HeldUp {
	const char *name;
	void (*hold)(Server &server);
	void (*let_go)(Server &server);
	std::string shown;  // what the client says of it, "{pid}" for the pid
};

const std::vector<HeldUp> held_up_rows = {
	{"stopped",
		[](Server &server) {
			ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
			ASSERT_TRUE(eventually(
				[&] { return status_field(server.pid(), "State") == "T"; }));
		},
		[](Server &server) { ASSERT_EQ(kill(server.pid(), SIGCONT), 0); },
		"it is stopped; if it is a paused server, continue it (kill -CONT {pid}) and "
		"try again"},
	{"blocked writing",
		[](Server &server) {
			block_in_write(server);
			ASSERT_EQ(current_syscall(server.pid()), std::to_string(SYS_write));
		},
		[](Server &server) { server.settle(500ms); },
		"it is blocked writing its output; if it is a server, its output is not being "
		"read (a full pipe?)"}};

// The digits after those of the holding up (ones sent with kill, for a
// pipe filled, and the cut mark a server writes after them when they end
// inside a byte), from the first zero on: those of a message that begins
// with a zero bit, as "42" does.
std::string after_the_filling(const std::string &digits)
{
	std::size_t first = digits.find_first_not_of('1');
	if (first != std::string::npos && digits[first] == protocol::cut_mark)
		first++;
	return first < digits.size() ? digits.substr(first) : "";
}

}  // namespace

// A server held up before the client starts is named at once, and sent
// nothing, not even the question, which would be left pending; let go, it
// takes the next client's message whole.
TEST(Stalls, ServerHeldUpBeforeTheClientStartsIsNamedAtOnce)
{
	for (const HeldUp &row : held_up_rows) {
		SCOPED_TRACE(row.name);
		Server server;
		ASSERT_NO_FATAL_FAILURE(row.hold(server));
		ClientRun run =
			run_client(quick_client_path, {server.pid_text(), "Hello"}, server.pid());
		EXPECT_EQ(run.status, "exit 1");
		EXPECT_EQ(run.err,
			"client: process " + server.pid_text()
				+ " cannot answer: " + with_pid(row.shown, server.pid()) + "\n");
		EXPECT_EQ(run.kills, server.pid_text() + " 0 0\n");
		ASSERT_NO_FATAL_FAILURE(row.let_go(server));

		ClientRun next = run_client(client_path, {server.pid_text(), "42"}, server.pid());
		server.settle();
		EXPECT_EQ(next.status, "exit 0");
		EXPECT_EQ(after_the_filling(server.digits()), bit_digits("42"));
	}
}

// With the plain protocol nothing answers, so the client itself waits while
// the receiver cannot take a bit: it says so once, sends nothing, does not
// end meanwhile, and says so again when the receiver goes on.
TEST(Stalls, PlainWaitsWhileTheReceiverIsHeldUp)
{
	for (const HeldUp &row : held_up_rows) {
		SCOPED_TRACE(row.name);
		const bool writing = std::string_view(row.name) == "blocked writing";
		Server server;
		ASSERT_NO_FATAL_FAILURE(row.hold(server));
		Process client(client_launch(quick_client_path, {"-p", server.pid_text(), "42"},
			server.pid()));
		const std::string p = "client: process " + server.pid_text();
		const std::string waiting = p
			+ (writing ? " is blocked writing its output at byte 1 of 2; nothing goes "
				     "until its output is read\n"
				   : " is stopped at byte 1 of 2; nothing goes until it is "
				     "continued\n");
		std::string err;
		ASSERT_TRUE(read_line(client.err(), err, Clock::now() + client_deadline));
		EXPECT_EQ(err, waiting);
		std::this_thread::sleep_for(300ms);
		expect_no_bits(client.log());
		EXPECT_TRUE(client.running());
		ASSERT_NO_FATAL_FAILURE(row.let_go(server));
		ClientRun run = finish(client);
		server.settle();
		EXPECT_EQ(run.status, "exit 0");
		EXPECT_EQ(err + run.err, waiting + p + " goes on, and so do the bits\n");
		EXPECT_EQ(after_the_filling(server.digits()), bit_digits("42"));
	}
}

// A server whose output nobody reads, blocked in the middle of a message
// until the client has said why: the client waits, says so once a stall
// has lasted and again when the server answers, and the message arrives
// exact, once, when the output is read again.
TEST(Stalls, ServerOutputPipeFull)
{
	const std::string message = long_message(2000);
	Server server;
	fcntl(server.process().out(), F_SETPIPE_SZ, 4096);
	Process client(
		client_launch(quick_client_path, {server.pid_text(), message}, server.pid()));
	ASSERT_TRUE(eventually(
		[&] { return current_syscall(server.pid()) == std::to_string(SYS_write); }));
	std::string said;
	ASSERT_TRUE(read_line(client.err(), said, Clock::now() + client_deadline));
	EXPECT_TRUE(client.running());
	EXPECT_EQ(current_syscall(server.pid()), std::to_string(SYS_write)) << "let go too soon";
	// The output read again: the server goes on, and the client with it.
	ASSERT_TRUE(server.await_digits(7 * message.size()));
	expect_delivered_after_stall(client, server, message, "it is blocked writing its output",
		said);
}
