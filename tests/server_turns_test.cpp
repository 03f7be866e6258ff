// Real servers and senders of the acknowledged protocol (protocol_sender,
// driven one step at a time): one message at a time, the others told busy
// and granted their turn; holders that die, stop or send again; signals
// sent with kill written as ever.
#include <gtest/gtest.h>

#include "protocol.h"
#include "server_sender.hpp"

#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace server_test;

// ---------------------------------------------------------------- turns

// A holds; B and then C ask and are told busy with A's pid; C's bit is not
// written.  B asks again (its place kept): when A hands back, B has its turn
// first, then C.  Each one's digits come out a byte at a time.
TEST(ServerTurns, WaitersAreGrantedInTheOrderTheyAsked)
{
	Server server;
	Sender a(server), b(server), c(server);
	unsigned next_a = 11, next_b = 501, next_c = 901;
	EXPECT_EQ(a.say("ask 10"), grant(10));
	EXPECT_EQ(a.send("A", next_a), "");
	EXPECT_EQ(b.say("ask 500"), busy(a.pid()));
	EXPECT_EQ(c.say("ask 900"), busy(a.pid()));
	EXPECT_EQ(c.say("bit 0 901"), busy(a.pid()));
	EXPECT_EQ(b.say("ask 500"), busy(a.pid()));
	EXPECT_EQ(a.send("a", next_a), "");
	EXPECT_EQ(c.say("wait"), "none");
	EXPECT_EQ(a.say("release " + std::to_string(next_a)), released(next_a));
	EXPECT_EQ(b.say("wait 5000"), grant(500));
	EXPECT_EQ(c.say("ask 900"), busy(b.pid()));
	EXPECT_EQ(b.send("B", next_b), "");
	EXPECT_EQ(b.say("release " + std::to_string(next_b)), released(next_b));
	EXPECT_EQ(c.say("wait 5000"), grant(900));
	EXPECT_EQ(c.send("C", next_c), "");
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), kiv_test::bit_digits("AaBC"));
}

// A waiter that lets its place go (a client interrupted while it waits) is
// not granted a turn.
TEST(ServerTurns, AWaiterThatReleasesLeaves)
{
	Server server;
	Sender a(server), b(server), c(server);
	ASSERT_EQ(a.say("ask 1"), grant(1));
	ASSERT_EQ(b.say("ask 2"), busy(a.pid()));
	ASSERT_EQ(c.say("ask 3"), busy(a.pid()));
	EXPECT_EQ(b.say("release 3"), released(3));
	EXPECT_EQ(a.say("release 2"), released(2));
	EXPECT_EQ(c.say("wait 5000"), grant(3));
	EXPECT_EQ(b.say("wait"), "none");
}

// The 64 places of the table taken, the 65th asker is told busy but not
// recorded.  Each of the 64 is granted its turn in order; the 65th, nothing
// until it asks again.
TEST(ServerTurns, PastTheTableAskersAreToldBusyOnly)
{
	Server server;
	Sender a(server);
	ASSERT_EQ(a.say("ask 1"), grant(1));
	std::vector<std::unique_ptr<Sender>> waiters;
	for (unsigned i = 0; i < 64; i++) {
		waiters.push_back(std::make_unique<Sender>(server));
		ASSERT_EQ(waiters.back()->say("ask " + std::to_string(100 + i)), busy(a.pid()))
			<< "waiter " << i;
	}
	Sender late(server);
	ASSERT_EQ(late.say("ask 8"), busy(a.pid()));
	ASSERT_EQ(a.say("release 2"), released(2));
	for (unsigned i = 0; i < 64; i++) {
		SCOPED_TRACE("waiter " + std::to_string(i));
		ASSERT_EQ(waiters[i]->say("wait 5000"), grant(100 + i));
		ASSERT_EQ(waiters[i]->say("release " + std::to_string(101 + i)), released(101 + i));
	}
	EXPECT_EQ(late.say("wait"), "none");
	EXPECT_EQ(late.say("ask 8"), grant(8));
}

// ---------------------------------------------------------------- holders

enum class Death { reaped, zombie };

struct HolderDeath {
	const char *name;
	Death death;
};

class ServerHolderKilled : public testing::TestWithParam<HolderDeath> {};

// The holder is killed with SIGKILL in the middle of its message, without
// a hand-back: a process that exited, or one that is not even reaped yet,
// holds nothing.  The server sees it go, drops its incomplete byte, marks
// the cut and grants the waiter its turn without waiting for it to ask
// again; the waiter's digits follow the mark.
TEST_P(ServerHolderKilled, TheWaiterIsGrantedAtOnce)
{
	Server server;
	Sender b(server);
	{
		Sender a(server);
		unsigned next = 101;
		ASSERT_EQ(a.say("ask 100"), grant(100));
		ASSERT_EQ(a.send("x", next), "");
		ASSERT_EQ(a.say("bit 1 108"), grant(108));
		ASSERT_EQ(b.say("ask 7"), busy(a.pid()));
		ASSERT_EQ(kill(a.pid(), SIGKILL), 0);
		if (GetParam().death == Death::reaped)
			a.process().wait();
		else
			ASSERT_TRUE(wait_for_state(a.pid(), "Z"));
		EXPECT_EQ(b.say("wait 5000"), grant(7));
		unsigned next_b = 8;
		EXPECT_EQ(b.send("y", next_b), "");
	}
	server.settle(late_digits);
	EXPECT_EQ(server.digits(),
		kiv_test::bit_digits("x") + protocol::cut_mark + kiv_test::bit_digits("y"));
}

void PrintTo(const HolderDeath &d, std::ostream *os)
{
	*os << d.name;
}

INSTANTIATE_TEST_SUITE_P(Deaths, ServerHolderKilled,
	testing::Values(HolderDeath{"Reaped", Death::reaped}, HolderDeath{"Zombie", Death::zombie}),
	kiv_test::row_name);

// A waiter that has died is passed over when the holder hands back.
TEST(ServerHolders, AGoneWaiterIsPassedOver)
{
	Server server;
	Sender a(server), c(server);
	ASSERT_EQ(a.say("ask 1"), grant(1));
	{
		Sender b(server);
		ASSERT_EQ(b.say("ask 2"), busy(a.pid()));
		ASSERT_EQ(c.say("ask 3"), busy(a.pid()));
		b.process().stop();
	}
	EXPECT_EQ(a.say("release 2"), released(2));
	EXPECT_EQ(c.say("wait 5000"), grant(3));
}

// A stopped holder is still there: it keeps the server until it goes on and
// hands back.
TEST(ServerHolders, AStoppedHolderKeepsTheServer)
{
	Server server;
	Sender a(server), b(server);
	ASSERT_EQ(a.say("ask 1"), grant(1));
	ASSERT_EQ(kill(a.pid(), SIGSTOP), 0);
	ASSERT_TRUE(wait_for_state(a.pid(), "T"));
	EXPECT_EQ(b.say("ask 50"), busy(a.pid()));
	EXPECT_EQ(b.say("bit 1 51"), busy(a.pid()));
	ASSERT_EQ(kill(a.pid(), SIGCONT), 0);
	unsigned next = 2;
	EXPECT_EQ(a.send("s", next), "");
	EXPECT_EQ(a.say("release 9"), released(9));
	EXPECT_EQ(b.say("wait 5000"), grant(50));
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), kiv_test::bit_digits("s"));
}

// The holder's bits: the next value is written, the same value again (its
// answer was lost) is answered without a second digit, a value out of turn
// gets nothing; a question again, its grant lost, changes nothing.
TEST(ServerHolders, EachValueIsWrittenOnce)
{
	Server server;
	Sender a(server);
	ASSERT_EQ(a.say("ask 16777214"), grant(16777214));
	EXPECT_EQ(a.say("ask 16777214"), grant(16777214));
	EXPECT_EQ(a.say("bit 1 16777215"), grant(16777215));
	EXPECT_EQ(a.say("bit 1 16777215"), grant(16777215));
	EXPECT_EQ(a.say("bit 0 2"), "none");
	EXPECT_EQ(a.say("bit 0 0"), grant(0));  // the counter wraps
	EXPECT_EQ(a.say("bit 0 0"), grant(0));
	EXPECT_EQ(a.say("bit 1 1"), grant(1));
	unsigned next = 2;
	EXPECT_EQ(a.send("\x01", next, 4), "");  // the byte's last four bits, 0001
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), "1010001");
}

// ---------------------------------------------------------------- plain

// Signals sent with kill are written as they come, held or not, and from
// the holder's own pid too, the grant after a plain bit that left its byte
// unfinished marked as a cut; a tagged bit with no holder is neither
// written nor answered, and a hand-back with none is only answered.
TEST(ServerPlain, KillIsWrittenAsEver)
{
	Server server;
	Sender a(server), b(server);
	EXPECT_EQ(b.say("bit 1 5"), "none");
	ASSERT_TRUE(server.echo(SIGUSR1));
	ASSERT_EQ(a.say("ask 1"), grant(1));
	ASSERT_TRUE(server.await_digits(2));  // the plain bit and the grant's cut mark
	ASSERT_TRUE(server.echo(SIGUSR2));
	ASSERT_EQ(b.say("kill 1"), "sent");
	ASSERT_TRUE(server.await_digits(4));
	ASSERT_EQ(a.say("kill 0"), "sent");
	ASSERT_TRUE(server.await_digits(5));
	unsigned next = 2;
	EXPECT_EQ(a.send("A", next), "");
	EXPECT_EQ(a.say("release 9"), released(9));
	EXPECT_EQ(a.say("release 9"), released(9));
	ASSERT_TRUE(server.echo(SIGUSR1));
	server.settle(late_digits);
	EXPECT_EQ(server.digits(),
		"1" + std::string(1, protocol::cut_mark) + "010" + kiv_test::bit_digits("A") + "1");
}

// ---------------------------------------------------------------- a full queue

// Another process of the same user holds the queue of pending signals full:
// every signal the holder queues reaches the server without its sender or
// value, and is not written; a signal sent with kill still is.  Once the
// queue is let go, the holder's bit, sent again until answered, is written
// exactly once.
TEST(ServerFullQueue, StrippedSignalsAreNotWrittenWhileHeld)
{
	kiv_test::UnprivilegedPrograms own(kiv_test::User::own);
	const Programs programs = as_user(own);
	kiv_test::SigpendingLimit limit(32);
	Server server(programs.server_launch());
	Sender a(server, programs);
	ASSERT_EQ(a.say("ask 1"), grant(1));
	ASSERT_EQ(a.say("bit 1 2"), grant(2));

	kiv_test::QueueHeldFull full(programs.filler, programs.user);

	a.tell("+bit 0 3");
	std::this_thread::sleep_for(300ms);
	ASSERT_TRUE(server.echo(SIGUSR1));
	server.settle(300ms);
	EXPECT_EQ(server.digits(), "1") << "a stripped signal was written";
	ASSERT_TRUE(full.let_go());

	std::string reply = a.reply();
	ASSERT_TRUE(reply.starts_with(grant(3) + " after ")) << reply;
	EXPECT_GE(std::stoi(reply.substr(reply.rfind(' ') + 1)), 3)
		<< "sent no more than twice while the queue was full";
	unsigned next = 4;
	EXPECT_EQ(a.send("\x11", next, 5), "");  // the byte's last five bits, 10001
	EXPECT_EQ(a.say("release 9"), released(9));
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), "1" + std::string("1010001"));
}

}  // namespace
