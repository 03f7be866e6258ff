// The server's decisions as a table: each row a signal as it arrives, the
// facts of the state, and what the server must do.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <vector>

#include "decide.hpp"
#include "drevla.h"

namespace {

using server::Answer;
using server::Arrival;
using server::Change;
using server::Decision;
using server::Facts;

constexpr pid_t holder = 4100;
constexpr pid_t other = 4200;
constexpr unsigned last = 41;
constexpr unsigned top = protocol::counter_mask;  // the counter's largest value
constexpr int question = protocol::question_signal;

int bit(unsigned v)
{
	return protocol::tagged(protocol::message_tag, v);
}

int release(unsigned r)
{
	return protocol::tagged(protocol::hand_back_tag, r);
}

Arrival queued(int sig, pid_t pid, int value)
{
	return {sig, SI_QUEUE, pid, value};
}

Arrival killed(int sig, pid_t pid)
{
	return {sig, SI_USER, pid, 0};
}

// What a full signal queue delivers: the kernel names no sender.
Arrival stripped(int sig)
{
	return {sig, SI_USER, 0, 0};
}

Facts held(unsigned l = last)
{
	return {true, holder, l, false, false};
}

Facts held_waiting(bool full = false)
{
	return {true, holder, last, true, full};
}

Facts held_full()
{
	return {true, holder, last, false, true};
}

const Facts free_server{};

constexpr Decision nothing{};
constexpr Decision written{true, Answer::none, Change::none};
constexpr Decision taken{true, Answer::echo, Change::advance};
constexpr Decision echoed{false, Answer::echo, Change::none};
constexpr Decision busy{false, Answer::busy, Change::none};

struct Row {
	const char *name;
	Arrival arrival;
	Facts facts;
	Decision expected;
};

const char *name_of(Answer a)
{
	switch (a) {
	case Answer::none:
		return "no answer";
	case Answer::echo:
		return "echo";
	case Answer::busy:
		return "busy";
	}
	return "?";
}

const char *name_of(Change c)
{
	constexpr const char *names[] = {"none", "hold", "advance", "enqueue", "requeue", "release",
		"leave"};
	return names[static_cast<int>(c)];
}

}  // namespace

namespace server {

void PrintTo(const Decision &d, std::ostream *os)
{
	*os << (d.write ? "digit, " : "no digit, ") << name_of(d.answer) << ", change "
	    << name_of(d.change);
}

}  // namespace server

namespace {

const std::vector<Row> bits = {
	// Rule 1: not a signal of the acknowledged protocol.
	{"kill, no holder", killed(SIGUSR1, other), free_server, written},
	{"kill, held", killed(SIGUSR2, other), held(), written},
	{"kill by the holder's own pid", killed(SIGUSR1, holder), held(), written},
	{"no sender, held: the holder's bit stripped", stripped(SIGUSR1), held(), nothing},
	{"no sender, SIGUSR2, held", stripped(SIGUSR2), held(), nothing},
	{"no sender, no holder", stripped(SIGUSR1), free_server, written},
	{"queued untagged, held", queued(SIGUSR1, holder, 12345), held(), written},
	{"queued with the release tag", queued(SIGUSR2, holder, release(last + 1)), held(),
		written},
	{"queued with the busy tag",
		queued(SIGUSR1, other, protocol::tagged(protocol::busy_tag, 9)), held(), written},
	{"queued tagged, no pid", queued(SIGUSR1, 0, bit(last + 1)), held(), written},
	// Rule 2: the holder's bits.
	{"holder, next value", queued(SIGUSR1, holder, bit(last + 1)), held(), taken},
	{"holder, next value, SIGUSR2", queued(SIGUSR2, holder, bit(last + 1)), held(), taken},
	{"holder, the value again", queued(SIGUSR1, holder, bit(last)), held(), echoed},
	{"holder, the first bit after the question", queued(SIGUSR2, holder, bit(1)), held(0),
		taken},
	{"holder, counter wraps to 0", queued(SIGUSR1, holder, bit(0)), held(top), taken},
	{"holder, the top value again", queued(SIGUSR1, holder, bit(top)), held(top), echoed},
	{"holder, 0 again after the wrap", queued(SIGUSR2, holder, bit(0)), held(0), echoed},
	{"holder, one ahead of next", queued(SIGUSR1, holder, bit(last + 2)), held(), nothing},
	{"holder, one behind", queued(SIGUSR1, holder, bit(last - 1)), held(), nothing},
	{"holder, top behind 0", queued(SIGUSR1, holder, bit(top)), held(0), nothing},
	{"holder, far away", queued(SIGUSR2, holder, bit(last + 5000)), held(), nothing},
	// Rule 3: another sender while held.
	{"tagged from another", queued(SIGUSR1, other, bit(last + 1)), held(), busy},
	{"tagged from a waiter", queued(SIGUSR2, other, bit(7)), held_waiting(), busy},
	// Rule 4: no holder.
	{"tagged, no holder", queued(SIGUSR1, other, bit(1)), free_server, nothing},
};

const std::vector<Row> questions = {
	// Rule 1: not a question nor a hand-back.
	{"SIGURG by kill", killed(question, other), free_server, nothing},
	{"SIGURG stripped", stripped(question), held(), nothing},
	{"queued untagged", queued(question, other, 77), free_server, nothing},
	{"queued with the busy tag",
		queued(question, other, protocol::tagged(protocol::busy_tag, 1)), free_server,
		nothing},
	{"tagged, no pid", queued(question, 0, bit(5)), free_server, nothing},
	// Rule 2: questions.
	{"question, no holder", queued(question, other, bit(5)), free_server,
		{false, Answer::echo, Change::hold}},
	{"question from the holder again", queued(question, holder, bit(last)), held(), echoed},
	{"question from the holder, another value", queued(question, holder, bit(3)), held(),
		echoed},
	{"question while held", queued(question, other, bit(5)), held(),
		{false, Answer::busy, Change::enqueue}},
	{"question from a waiter", queued(question, other, bit(5)), held_waiting(),
		{false, Answer::busy, Change::requeue}},
	{"question, table full", queued(question, other, bit(5)), held_full(), busy},
	{"question from a waiter, table full", queued(question, other, bit(5)), held_waiting(true),
		{false, Answer::busy, Change::requeue}},
	// Rule 3: hand-backs.
	{"release from the holder", queued(question, holder, release(last + 1)), held(),
		{false, Answer::echo, Change::release}},
	{"release from a waiter", queued(question, other, release(6)), held_waiting(),
		{false, Answer::echo, Change::leave}},
	{"release from another", queued(question, other, release(6)), held(), echoed},
	{"release again, no holder", queued(question, holder, release(last + 1)), free_server,
		echoed},
};

void check(const std::vector<Row> &rows)
{
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(server::decide(row.arrival, row.facts), row.expected);
	}
}

TEST(ServerDecides, Bits)
{
	check(bits);
}

TEST(ServerDecides, QuestionsAndHandBacks)
{
	check(questions);
}

// Only a question makes the server look for a holder that has gone first.
TEST(ServerDecides, WhatIsAQuestion)
{
	EXPECT_TRUE(server::is_question(queued(question, other, bit(5))));
	EXPECT_FALSE(server::is_question(queued(question, other, release(5))));
	EXPECT_FALSE(server::is_question(queued(SIGUSR1, other, bit(5))));
	EXPECT_FALSE(server::is_question(killed(question, other)));
	EXPECT_FALSE(server::is_question(queued(question, 0, bit(5))));
}

}  // namespace
