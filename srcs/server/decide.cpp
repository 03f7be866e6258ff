// The server's classification of a signal, and its decisions: one function
// for each kind of signal of the acknowledged protocol.
#include "decide.hpp"

#include <csignal>

#include "protocol.h"

namespace server {

namespace {

bool from_holder(const Arrival &a, const Facts &f)
{
	return f.held && a.sender == f.holder;
}

unsigned next(unsigned counter)
{
	return (counter + 1) & protocol::counter_mask;
}

// A bit of the holder, numbered: the next one is taken, the last one again
// is only answered (its answer was lost), any other is out of turn.  A tagged
// bit of another sender is told busy while the server is held.
Decision bit(const Arrival &a, const Facts &f)
{
	if (!from_holder(a, f))
		return {Digit::none, f.held ? Answer::busy : Answer::none, Change::none};
	if (a.counter == next(f.last))
		return {Digit::holders, Answer::echo, Change::advance};
	if (a.counter == f.last)
		return {Digit::none, Answer::echo, Change::none};
	return {};
}

// A question from a holder is a grant lost: granted again, unless the grant
// is on its way already (a second one, still pending, would take the place
// of the answer to its first bit).
Decision question(const Arrival &a, const Facts &f)
{
	if (!f.held)
		return {Digit::none, Answer::echo, Change::hold};
	if (from_holder(a, f))
		return {Digit::none, f.granted ? Answer::none : Answer::echo, Change::none};
	if (f.waiting)
		return {Digit::none, Answer::busy, f.waiter_gone ? Change::renew : Change::requeue};
	return {Digit::none, Answer::busy, f.waiters_full ? Change::none : Change::enqueue};
}

// The holder's hand-back counts only with its next counter value, as a bit
// does; any other hand-back is answered (its first answer was lost) and
// changes nothing, but a waiter's lets its place go.
Decision hand_back(const Arrival &a, const Facts &f)
{
	if (from_holder(a, f)) {
		if (a.counter != next(f.last))
			return {};
		return {Digit::none, Answer::echo, Change::release, Order::answer_first};
	}
	if (f.waiting)
		return {Digit::none, Answer::echo, Change::leave, Order::answer_first};
	return {Digit::none, Answer::echo, Change::none};
}

}  // namespace

Arrival classify(const Taken &t, pid_t self)
{
	bool named = t.code == SI_QUEUE && t.pid > 0;
	if (named && t.pid == self)
		return {};
	Arrival a;
	a.digit = t.sig == SIGUSR1 ? 1 : 0;
	a.counter = protocol::counter_of(t.value);
	a.value = t.value;
	if (t.sig == protocol::question_signal) {
		if (!named)
			return {};
		a.sender = t.pid;
		if (protocol::is_message_value(t.value)
			|| protocol::is_eight_bit_question(t.value)) {
			a.kind = Kind::question;
			a.width = protocol::is_message_value(t.value) ? protocol::seven_bits
								      : protocol::eight_bits;
			a.length = t.upper;
		} else if (protocol::is_hand_back(t.value)) {
			a.kind = Kind::hand_back;
			a.early = t.upper == protocol::ended_early;
		} else {
			return {};
		}
		return a;
	}
	if (named && protocol::is_message_value(t.value)) {
		a.kind = Kind::bit;
		a.sender = t.pid;
	} else {
		// A full signal queue drops what a queued signal carries: it arrives
		// as if sent with kill by no process.
		a.kind = t.code == SI_USER && t.pid == 0 ? Kind::stripped : Kind::plain;
	}
	return a;
}

// A holder that has gone is let go before anything else is decided, so that
// its cut comes before whatever this signal brings.  While a holder exists, a
// stripped signal is taken for its bit, which it sends again: not written.
Decision decide(const Arrival &a, const Facts &f)
{
	if (a.kind == Kind::ignored)
		return {};
	if (f.held && f.holder_gone)
		return {Digit::none, Answer::none, Change::drop_gone};
	switch (a.kind) {
	case Kind::plain:
		return {Digit::plain, Answer::none, Change::none};
	case Kind::stripped:
		return {f.held ? Digit::none : Digit::plain, Answer::none, Change::none};
	case Kind::bit:
		return bit(a, f);
	case Kind::question:
		return question(a, f);
	case Kind::hand_back:
		return hand_back(a, f);
	case Kind::ignored:
		break;
	}
	return {};
}

}  // namespace server
