// The protocol between clients and servers: two clients at once, a receiver
// that does not answer, the answers and what a lost one, a stopped or a
// killed server do.
#include <gtest/gtest.h>

#include "programs.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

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
	EXPECT_EQ(receiver.digits(), bit_digits("H").substr(0, 3));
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
	EXPECT_EQ(server.digits(), bit_digits("Hi"));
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
	EXPECT_EQ(server.digits(), bit_digits(message));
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
