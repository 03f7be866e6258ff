// The server's decisions as a table: each row a signal as the kernel gives
// it, classified, the facts of the state, and what the server must do.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <ostream>
#include <vector>

#include "decide.hpp"
#include "protocol.h"

namespace {

using server::Answer;
using server::Change;
using server::Decision;
using server::Digit;
using server::Facts;
using server::Order;
using server::Taken;

constexpr pid_t self = 4000;  // the server
constexpr pid_t holder = 4100;
constexpr pid_t other = 4200;
constexpr unsigned last = 41;
constexpr unsigned top = protocol::counter_mask;  // the counter's largest value
constexpr int question = protocol::question_signal;

int bit(unsigned v)
{
	return protocol::tagged(protocol::message_tag, v);
}

int ask8(unsigned q)
{
	return protocol::tagged(protocol::eight_bit_question_tag, q);
}

int release(unsigned r)
{
	return protocol::tagged(protocol::hand_back_tag, r);
}

Taken queued(int sig, pid_t pid, int value, std::uint32_t upper = 0)
{
	return {sig, SI_QUEUE, pid, value, upper};
}

Taken killed(int sig, pid_t pid)
{
	return {sig, SI_USER, pid, 0};
}

// What a full signal queue delivers: the kernel names no sender.
Taken stripped(int sig)
{
	return {sig, SI_USER, 0, 0};
}

Facts held(unsigned l = last)
{
	Facts f;
	f.held = true;
	f.holder = holder;
	f.last = l;
	return f;
}

// f with one more of its facts true.
Facts with(Facts f, bool Facts::*fact)
{
	f.*fact = true;
	return f;
}

const Facts free_server{};

constexpr Decision nothing{};
constexpr Decision written{Digit::plain, Answer::none, Change::none};
constexpr Decision taken{Digit::holders, Answer::echo, Change::advance};
constexpr Decision echoed{Digit::none, Answer::echo, Change::none};
constexpr Decision busy{Digit::none, Answer::busy, Change::none};
constexpr Decision granted_hold{Digit::none, Answer::echo, Change::hold};
constexpr Decision dropped{Digit::none, Answer::none, Change::drop_gone};
constexpr Decision handed_back{Digit::none, Answer::echo, Change::release, Order::answer_first};

constexpr Decision queued_busy(Change c)
{
	return {Digit::none, Answer::busy, c};
}

struct Row {
	const char *name;
	Taken taken;
	Facts facts;
	Decision expected;
};

}  // namespace

namespace server {

void PrintTo(const Decision &d, std::ostream *os)
{
	constexpr const char *digits[] = {"no digit", "plain digit", "holder's digit"};
	constexpr const char *answers[] = {"no answer", "echo", "busy"};
	constexpr const char *changes[] = {"none", "drop_gone", "hold", "advance", "enqueue",
		"requeue", "renew", "release", "leave"};
	*os << digits[static_cast<int>(d.digit)] << ", " << answers[static_cast<int>(d.answer)]
	    << ", change " << changes[static_cast<int>(d.change)]
	    << (d.order == Order::answer_first ? ", answer first" : ", change first");
}

}  // namespace server

namespace {

// Each group of rows is one rule, named after what it says.

// Signals outside the protocol (sent with kill, queued without a tag of a
// bit, queued by no named sender) are written and never answered; one that
// lost its sender to a full queue is the holder's bit, sent again: not
// written while a holder exists.
const std::vector<Row> outside_the_protocol = {
	{"kill, no holder", killed(SIGUSR1, other), free_server, written},
	{"kill, held", killed(SIGUSR2, other), held(), written},
	{"kill by the holder's own pid", killed(SIGUSR1, holder), held(), written},
	{"no sender, held: the holder's bit stripped", stripped(SIGUSR1), held(), nothing},
	{"no sender, SIGUSR2, held", stripped(SIGUSR2), held(), nothing},
	{"no sender, no holder", stripped(SIGUSR1), free_server, written},
	{"queued untagged, held", queued(SIGUSR1, holder, 12345), held(), written},
	{"queued with the hand-back tag", queued(SIGUSR2, holder, release(last + 1)), held(),
		written},
	{"queued with the busy tag",
		queued(SIGUSR1, other, protocol::tagged(protocol::busy_tag, 9)), held(), written},
	{"queued with the eight-bit question's tag", queued(SIGUSR1, other, ask8(3)), held(),
		written},
	{"queued tagged, no pid", queued(SIGUSR1, 0, bit(last + 1)), held(), written},
	{"SIGURG by kill", killed(question, other), free_server, nothing},
	{"SIGURG stripped", stripped(question), held(), nothing},
	{"SIGURG queued untagged", queued(question, other, 77), free_server, nothing},
	{"SIGURG with the busy tag",
		queued(question, other, protocol::tagged(protocol::busy_tag, 1)), free_server,
		nothing},
	{"SIGURG tagged, no pid", queued(question, 0, bit(5)), free_server, nothing},
};

// The holder's bits are taken in counter order: the next value is written
// (held back until its byte is whole) and answered, the same value again is
// only answered, any other value gets nothing.
const std::vector<Row> holders_bits = {
	{"next value", queued(SIGUSR1, holder, bit(last + 1)), held(), taken},
	{"next value, SIGUSR2", queued(SIGUSR2, holder, bit(last + 1)), held(), taken},
	{"the value again", queued(SIGUSR1, holder, bit(last)), held(), echoed},
	{"the first bit after the question", queued(SIGUSR2, holder, bit(1)), held(0), taken},
	{"counter wraps to 0", queued(SIGUSR1, holder, bit(0)), held(top), taken},
	{"the top value again", queued(SIGUSR1, holder, bit(top)), held(top), echoed},
	{"0 again after the wrap", queued(SIGUSR2, holder, bit(0)), held(0), echoed},
	{"one ahead of next", queued(SIGUSR1, holder, bit(last + 2)), held(), nothing},
	{"one behind", queued(SIGUSR1, holder, bit(last - 1)), held(), nothing},
	{"top behind 0", queued(SIGUSR1, holder, bit(top)), held(0), nothing},
	{"far away", queued(SIGUSR2, holder, bit(last + 5000)), held(), nothing},
};

// Any other sender's tagged bit is told busy while the server is held, and
// gets nothing while it is free.
const std::vector<Row> others_bits = {
	{"from another", queued(SIGUSR1, other, bit(last + 1)), held(), busy},
	{"from a waiter", queued(SIGUSR2, other, bit(7)), with(held(), &Facts::waiting), busy},
	{"no holder", queued(SIGUSR1, other, bit(1)), free_server, nothing},
};

// A question to a free server is granted and its asker holds it; the
// holder's question again (its grant lost) is granted again unless its grant
// is on its way; any other asker is told busy and waits, keeping its place
// when it asks again, and a new process that took a gone waiter's pid takes
// over its place.  Both widths ask alike.
const std::vector<Row> questions = {
	{"no holder", queued(question, other, bit(5)), free_server, granted_hold},
	{"eight bits, no holder", queued(question, other, ask8(5)), free_server, granted_hold},
	{"from the holder again", queued(question, holder, bit(last)), held(), echoed},
	{"from the holder, another value", queued(question, holder, bit(3)), held(), echoed},
	{"from the holder granted by the promotion it caused", queued(question, holder, bit(3)),
		with(held(), &Facts::granted), nothing},
	{"while held", queued(question, other, bit(5)), held(), queued_busy(Change::enqueue)},
	{"eight bits, while held", queued(question, other, ask8(5)), held(),
		queued_busy(Change::enqueue)},
	{"from a waiter", queued(question, other, bit(5)), with(held(), &Facts::waiting),
		queued_busy(Change::requeue)},
	{"table full", queued(question, other, bit(5)), with(held(), &Facts::waiters_full), busy},
	{"from a waiter, table full", queued(question, other, bit(5)),
		with(with(held(), &Facts::waiting), &Facts::waiters_full),
		queued_busy(Change::requeue)},
	{"from the pid of a gone waiter", queued(question, other, bit(5)),
		with(with(held(), &Facts::waiting), &Facts::waiter_gone),
		queued_busy(Change::renew)},
};

// The holder's hand-back counts only with its next counter value; it is
// answered before its turn ends, while its pidfd is known.  A waiter's lets
// its place go, answered first too; any other is answered and changes
// nothing.
const std::vector<Row> hand_backs = {
	{"from the holder", queued(question, holder, release(last + 1)), held(), handed_back},
	{"from the holder, the counter wrapped", queued(question, holder, release(0)), held(top),
		handed_back},
	{"from the holder without its counter", queued(question, holder, release(0)), held(),
		nothing},
	{"from the holder, the last value", queued(question, holder, release(last)), held(),
		nothing},
	{"from a waiter", queued(question, other, release(6)), with(held(), &Facts::waiting),
		{Digit::none, Answer::echo, Change::leave, Order::answer_first}},
	{"from another", queued(question, other, release(6)), held(), echoed},
	{"again, no holder", queued(question, holder, release(last + 1)), free_server, echoed},
};

// A holder that has gone is dropped, its turn cut, before anything else is
// decided, whatever the signal; only a signal that is none of the protocol
// leaves it for the wait between signals.
const std::vector<Row> a_gone_holder = {
	{"a question", queued(question, other, bit(5)), with(held(), &Facts::holder_gone), dropped},
	{"a bit of another", queued(SIGUSR1, other, bit(5)), with(held(), &Facts::holder_gone),
		dropped},
	{"a hand-back", queued(question, other, release(5)), with(held(), &Facts::holder_gone),
		dropped},
	{"kill", killed(SIGUSR2, other), with(held(), &Facts::holder_gone), dropped},
	{"a stripped signal", stripped(SIGUSR1), with(held(), &Facts::holder_gone), dropped},
	{"SIGURG by kill", killed(question, other), with(held(), &Facts::holder_gone), nothing},
};

// No queued signal that names the server itself as its sender is written
// or answered: a question naming the server would have it grant itself and
// answer its own grant without end.
const std::vector<Row> named_by_the_server = {
	{"a question", queued(question, self, bit(5)), free_server, nothing},
	{"an eight-bit question", queued(question, self, ask8(5)), held(), nothing},
	{"a hand-back", queued(question, self, release(last + 1)), held(), nothing},
	{"a bit", queued(SIGUSR1, self, bit(last + 1)), held(), nothing},
	{"a queued untagged bit", queued(SIGUSR2, self, 0), free_server, nothing},
};

void check(const std::vector<Row> &rows)
{
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(server::decide(server::classify(row.taken, self), row.facts),
			row.expected);
	}
}

TEST(ServerDecides, OutsideTheProtocolWrittenUnanswered)
{
	check(outside_the_protocol);
}

TEST(ServerDecides, HoldersBitsTakenInCounterOrder)
{
	check(holders_bits);
}

TEST(ServerDecides, OthersBitsToldBusy)
{
	check(others_bits);
}

TEST(ServerDecides, QuestionsGrantedOrQueued)
{
	check(questions);
}

TEST(ServerDecides, HandBackCountsWithItsCounterOnly)
{
	check(hand_backs);
}

TEST(ServerDecides, GoneHolderDroppedFirst)
{
	check(a_gone_holder);
}

TEST(ServerDecides, NothingNamedByTheServerItself)
{
	check(named_by_the_server);
}

// The classification the holding reads: a question's width comes from its
// tag, and what a bit or a hand-back carries is its counter; the upper half
// of a question is its message's length, that of a hand-back says whether
// its sender stopped early, and any other word there is none of those.
TEST(ServerClassifies, WidthSenderAndCounter)
{
	using server::Kind;
	struct Case {
		const char *name;
		server::Taken taken;
		Kind kind;
		pid_t sender;
		unsigned counter;
		int width;
		std::uint32_t length = 0;
		bool early = false;
	};
	const Case cases[] = {
		{"seven-bit question", queued(question, other, bit(5)), Kind::question, other, 5,
			protocol::seven_bits},
		{"eight-bit question", queued(question, other, ask8(top)), Kind::question, other,
			top, protocol::eight_bits},
		{"question told its length", queued(question, other, bit(5), 9), Kind::question,
			other, 5, protocol::seven_bits, 9},
		{"hand-back", queued(question, other, release(9)), Kind::hand_back, other, 9, 0},
		{"hand-back ended early",
			queued(question, other, release(9), protocol::ended_early), Kind::hand_back,
			other, 9, 0, 0, true},
		{"hand-back, another upper word", queued(question, other, release(9), 2),
			Kind::hand_back, other, 9, 0},
		{"bit", queued(SIGUSR2, holder, bit(6), protocol::ended_early), Kind::bit, holder,
			6, 0},
		{"kill", killed(SIGUSR1, other), Kind::plain, 0, 0, 0},
		{"stripped", stripped(SIGUSR2), Kind::stripped, 0, 0, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		server::Arrival a = server::classify(c.taken, self);
		EXPECT_EQ(a.kind, c.kind);
		EXPECT_EQ(a.sender, c.sender);
		if (c.kind != Kind::plain && c.kind != Kind::stripped) {
			EXPECT_EQ(a.counter, c.counter);
		}
		EXPECT_EQ(a.width, c.width);
		EXPECT_EQ(a.length, c.length);
		EXPECT_EQ(a.early, c.early);
		EXPECT_EQ(a.digit, c.taken.sig == SIGUSR1 ? 1 : 0);
	}
}

}  // namespace
