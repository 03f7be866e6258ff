// The state of the acknowledged protocol: the holder with its last counter
// value, the waiters in the order they asked, each with a pidfd, which names
// the process itself and not its pid: a process that has gone (a zombie
// included) polls readable, and a signal sent through it can never reach a
// stranger that was given the same pid.  Plain arrays and system calls only,
// everything safe in a handler.
#include "holding.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

#include "decide.hpp"
#include "drevla.h"
#include "ending.hpp"
#include "messages.hpp"
#include "output.hpp"
#include "pidfd.hpp"
#include "process_facts.hpp"
#include "protocol.h"

namespace server {

namespace {

struct Client {
	pid_t pid = 0;
	int pidfd = -1;                    // -1: no process
	unsigned count = 0;                // the holder's last value, a waiter's question
	int width = protocol::seven_bits;  // bits a byte of its message
	std::uint32_t length = protocol::length_unknown;  // its bytes, as its question told
};

constexpr std::size_t max_waiters = 64;

struct State {
	Client holder;
	std::array<Client, max_waiters> waiters;
	std::size_t waiting = 0;
	pid_t self = 0;
};

State state;

// A queued signal from this server through a pidfd, its upper half zero.
bool send(int pidfd, int sig, int value)
{
	return drevla::queue_pidfd(pidfd, sig, protocol::with_upper(value, 0)) == 0;
}

// Whether /proc leaves it possible that the process takes an answer: it
// catches, blocks or waits for both user signals (or /proc cannot tell).
// An answer to one that does none of these would end it.
bool takes_answers(pid_t pid)
{
	return drevla::receiver_of(pid) != drevla::Receiver::does_not;
}

// The position of pid among the waiters; state.waiting when it is none.
std::size_t find_waiter(pid_t pid)
{
	std::size_t i = 0;
	while (i < state.waiting && state.waiters[i].pid != pid)
		i++;
	return i;
}

// The waiter at i leaves the table, its pidfd still open.
Client take_waiter(std::size_t i)
{
	Client w = state.waiters[i];
	for (; i + 1 < state.waiting; i++)
		state.waiters[i] = state.waiters[i + 1];
	state.waiting--;
	return w;
}

// The first waiter still there becomes the holder and is granted its turn,
// an answer with the value of its question; those that have gone, or can no
// longer take an answer, are passed over.
void promote()
{
	while (state.waiting > 0) {
		Client w = take_waiter(0);
		if (!drevla::pidfd_gone(w.pidfd) && takes_answers(w.pid)
			&& send(w.pidfd, SIGUSR1,
				protocol::tagged(protocol::question_tag(w.width), w.count))) {
			state.holder = w;
			begin_turn(w.pid, w.width, w.length);
			return;
		}
		close(w.pidfd);
	}
}

// The holder, its message ended already, is let go, and the next begins.
void let_holder_go()
{
	close(state.holder.pidfd);
	state.holder = {};
	promote();
}

// A holder that exited without handing back: its message ends cut.
void drop_gone_holder()
{
	end_turn(End::gone);
	let_holder_go();
}

// place: the sender's among the waiters (find_waiter); granted: the holder
// was granted its turn by what this signal caused.
Facts facts_for(const Arrival &a, std::size_t place, bool granted)
{
	Facts f;
	f.held = state.holder.pidfd >= 0;
	f.holder_gone = f.held && drevla::pidfd_gone(state.holder.pidfd);
	f.holder = state.holder.pid;
	f.last = state.holder.count;
	f.granted = granted;
	f.waiting = a.sender > 0 && place < state.waiting;
	f.waiter_gone = f.waiting && a.kind == Kind::question
		&& drevla::pidfd_gone(state.waiters[place].pidfd);
	f.waiters_full = state.waiting == max_waiters;
	return f;
}

// slot becomes the sender, with a pidfd of its own; false when it has gone,
// or cannot take the answer.
bool open_as(Client &slot, const Arrival &a)
{
	int pidfd = drevla::open_pidfd(a.sender);
	if (pidfd < 0)
		return false;
	if (!takes_answers(a.sender)) {
		close(pidfd);
		return false;
	}
	slot = {a.sender, pidfd, a.counter, a.width, a.length};
	return true;
}

// The waiter at i, of the sender's pid, a process that has gone, is
// replaced by the sender in its place; false (and the place let go) when the
// sender has gone too.
bool renew(std::size_t i, const Arrival &a)
{
	close(state.waiters[i].pidfd);
	if (open_as(state.waiters[i], a))
		return true;
	take_waiter(i);
	return false;
}

// False when the sender has gone before it could be recorded: no answer then.
// place is the sender's among the waiters; a change leaves it the sender's
// (an enqueued sender takes the place that was past the last).
bool apply(Change change, const Arrival &a, std::size_t place)
{
	std::size_t i = place;
	bool listed = i < state.waiting;
	switch (change) {
	case Change::none:
	case Change::drop_gone:
		return true;
	case Change::hold:
		if (!open_as(state.holder, a))
			return false;
		begin_turn(a.sender, a.width, a.length);
		return true;
	case Change::enqueue:
		if (!open_as(state.waiters[state.waiting], a))
			return false;
		state.waiting++;
		return true;
	case Change::advance:
		state.holder.count = a.counter;
		return true;
	case Change::requeue:
		if (!listed)
			return false;
		state.waiters[i].count = a.counter;
		state.waiters[i].width = a.width;
		state.waiters[i].length = a.length;
		return true;
	case Change::renew:
		return listed && renew(i, a);
	case Change::release:
		let_holder_go();
		return true;
	case Change::leave:
		if (listed)
			close(take_waiter(i).pidfd);
		return true;
	}
	return false;
}

// The pidfd of the sender, the holder or the waiter at place; -1 for any
// other.
int pidfd_of(pid_t sender, std::size_t place)
{
	if (sender == state.holder.pid)
		return state.holder.pidfd;
	return place < state.waiting ? state.waiters[place].pidfd : -1;
}

// Through the pidfd of a holder or a waiter; to any other sender by its pid,
// which the kernel gave with the signal, and so to the sender of a recorded
// pid whose process has gone.
void reply(const Arrival &a, std::size_t place, int sig, int value)
{
	int pidfd = pidfd_of(a.sender, place);
	if (pidfd >= 0 && send(pidfd, sig, value))
		return;
	if (takes_answers(a.sender))
		sigqueue(a.sender, sig, protocol::with_upper(value, 0));
}

void answer(Answer answer, const Arrival &a, std::size_t place, pid_t holder)
{
	if (answer == Answer::echo)
		reply(a, place, SIGUSR1, a.value);
	else if (answer == Answer::busy)
		reply(a, place, SIGUSR2,
			protocol::tagged(protocol::busy_tag, static_cast<unsigned>(holder)));
}

// A holder's hand-back is answered only once its message is written to its
// end: the answer tells the client that its message was kept.
void carry_out(const Decision &d, const Arrival &a, const Facts &f, std::size_t place)
{
	if (d.digit == Digit::plain)
		plain_bit(a.digit);
	else if (d.digit == Digit::holders)
		holders_bit(a.digit);
	if (d.change == Change::release)
		end_turn(a.early ? End::early : End::finished);
	if (d.order == Order::answer_first) {
		answer(d.answer, a, place, f.holder);
		apply(d.change, a, place);
	} else if (apply(d.change, a, place)) {
		answer(d.answer, a, place, f.holder);
	}
}

// Between signals: a holder that has gone ends its turn, a plain record its
// time.
void tend()
{
	if (state.holder.pidfd >= 0 && drevla::pidfd_gone(state.holder.pidfd))
		drop_gone_holder();
	end_idle_plain();
}

}  // namespace

void start_holding()
{
	state.self = getpid();
}

// errno belongs to the interrupted code, so it is given back as found.  A
// holder found gone ends its turn first, and the signal is decided again on
// what follows (the promotion may have granted the sender its turn).
void on_signal(int sig, siginfo_t *info, void *context)
{
	(void)context;
	int saved = errno;
	begin_change();
	Arrival a = classify({sig, info->si_code, info->si_pid, info->si_value.sival_int,
				     protocol::upper_of(info->si_value)},
		state.self);
	std::size_t place = find_waiter(a.sender);
	Facts f = facts_for(a, place, false);
	Decision d = decide(a, f);
	while (d.change == Change::drop_gone) {
		drop_gone_holder();
		place = find_waiter(a.sender);
		f = facts_for(a, place, state.holder.pidfd >= 0 && state.holder.pid == a.sender);
		d = decide(a, f);
	}
	carry_out(d, a, f, place);
	errno = saved;
	end_change();
}

[[noreturn]] void serve(const sigset_t &unblocked)
{
	for (;;) {
		pollfd holder = {state.holder.pidfd, POLLIN, 0};
		timespec left;
		bool timed = plain_time_left(left);
		ppoll(&holder, 1, timed ? &left : nullptr, &unblocked);
		begin_change();
		tend();
		end_change();
	}
}

}  // namespace server
