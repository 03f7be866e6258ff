// The server's decisions, one function for the user signals (the bits) and
// one for the question signal (questions and hand-backs).
#include "decide.hpp"

#include <csignal>

#include "protocol.h"

namespace server {

namespace {

// Queued by a sender the kernel names: a signal of the acknowledged protocol
// when its value also bears one of its tags.
bool named_queue(const Arrival &a)
{
	return a.code == SI_QUEUE && a.pid > 0;
}

// A full signal queue drops what a queued signal carries: it arrives as if
// sent with kill by no process.
bool lost_its_sender(const Arrival &a)
{
	return a.code == SI_USER && a.pid == 0;
}

bool from_holder(const Arrival &a, const Facts &f)
{
	return f.held && a.pid == f.holder;
}

// A bit of the holder, numbered: the next one is written, the last one again
// is only answered (its answer was lost), any other is out of turn.
Decision holders_bit(const Arrival &a, const Facts &f)
{
	unsigned v = protocol::counter_of(a.value);
	if (v == ((f.last + 1) & protocol::counter_mask))
		return {true, Answer::echo, Change::advance};
	if (v == f.last)
		return {false, Answer::echo, Change::none};
	return {};
}

Decision bit(const Arrival &a, const Facts &f)
{
	if (!named_queue(a) || !protocol::is_message_value(a.value)) {
		// The holder's bit stripped of its value is sent again, unanswered.
		if (lost_its_sender(a) && f.held)
			return {};
		return {true, Answer::none, Change::none};
	}
	if (from_holder(a, f))
		return holders_bit(a, f);
	if (f.held)
		return {false, Answer::busy, Change::none};
	return {};
}

Decision question(const Arrival &a, const Facts &f)
{
	if (!f.held)
		return {false, Answer::echo, Change::hold};
	if (from_holder(a, f))
		return {false, Answer::echo, Change::none};
	if (f.waiting)
		return {false, Answer::busy, Change::requeue};
	return {false, Answer::busy, f.waiters_full ? Change::none : Change::enqueue};
}

Decision release(const Arrival &a, const Facts &f)
{
	if (from_holder(a, f))
		return {false, Answer::echo, Change::release};
	return {false, Answer::echo, f.waiting ? Change::leave : Change::none};
}

}  // namespace

bool is_question(const Arrival &a)
{
	return a.sig == protocol::question_signal && named_queue(a)
		&& protocol::is_message_value(a.value);
}

Decision decide(const Arrival &a, const Facts &f)
{
	if (a.sig != protocol::question_signal)
		return bit(a, f);
	if (!named_queue(a))
		return {};
	if (protocol::is_message_value(a.value))
		return question(a, f);
	if (protocol::is_hand_back(a.value))
		return release(a, f);
	return {};
}

}  // namespace server
