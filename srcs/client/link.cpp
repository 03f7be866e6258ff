#include "link.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

#include "drevla.h"
#include "pidfd.hpp"
#include "protocol.h"

namespace client {

namespace {

// The question goes up to question_tries times, since it can merge with
// another client's; each waits question_wait for its reply.  About half a
// second in all: a receiver that does not answer costs little, and a server
// that is briefly busy still answers.
constexpr int question_tries = 5;
constexpr Clock::duration question_wait = 100ms;
// While waiting for its turn, the client looks for the grant each
// turn_wait, and asks again each turn_asks_every of those waits.
constexpr Clock::duration turn_wait = 100ms;
constexpr int turn_asks_every = 10;
// The waits for the answer to the hand-back of a client leaving before its
// message, one a sending: short, since no one needs the answer (a server
// frees a holder that has exited anyway), and the sendings again only make
// up for a question signal merged with another client's.
constexpr Clock::duration release_waits[] = {50ms, 100ms, 200ms};
// With the plain protocol, how often a receiver held up (stopped, blocked
// writing) is looked at again.
constexpr Clock::duration held_up_look_every = 100ms;

// A new client must never pass for an earlier one that had the same pid.
unsigned first_counter()
{
	unsigned value = 0;
	if (getentropy(&value, sizeof value) != 0) {
		timespec now;
		clock_gettime(CLOCK_REALTIME, &now);
		value = static_cast<unsigned>(now.tv_nsec) ^ static_cast<unsigned>(getpid()) << 12;
	}
	return value;
}

timespec to_timespec(Clock::duration d)
{
	auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
	return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// The whole of wait, even when a handler cuts it short.
void pause_for(Clock::duration wait)
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	timespec until = to_timespec(
		std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + wait);
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
	}
}

sigset_t answers()
{
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, SIGUSR1);
	sigaddset(&set, SIGUSR2);
	return set;
}

// What one signal taken says, for a signal that carried value: the answer
// (a SIGUSR1 queued by pid with that value), busy (a SIGUSR2 queued by pid
// with the busy tag), or nothing (a foreign signal, the late answer to an
// earlier signal, a signal that lost its information in a full queue).
Reply reading(int sig, const siginfo_t &info, pid_t pid, int value)
{
	if (info.si_code != SI_QUEUE || info.si_pid != pid)
		return {};
	if (sig == SIGUSR1 && info.si_value.sival_int == value)
		return {Reply::answered};
	if (sig == SIGUSR2 && protocol::is_busy(info.si_value.sival_int))
		return {Reply::busy,
			static_cast<pid_t>(protocol::counter_of(info.si_value.sival_int))};
	return {};
}

// The server's reply to value within wait; none when it does not come.
Reply await_reply(pid_t pid, int value, Clock::duration wait)
{
	sigset_t set = answers();
	for (auto deadline = Clock::now() + wait;;) {
		auto left = deadline - Clock::now();
		if (left <= Clock::duration::zero())
			return {};
		timespec ts = to_timespec(left);
		siginfo_t info;
		int sig = sigtimedwait(&set, &info, &ts);
		if (sig > 0) {
			if (Reply r = reading(sig, info, pid, value); r.kind != Reply::none)
				return r;
		} else if (errno == EAGAIN) {
			return {};
		}
	}
}

// Replies pending now, all of them dropped.
void drop_pending_replies()
{
	sigset_t set = answers();
	timespec now = {0, 0};
	siginfo_t info;
	while (sigtimedwait(&set, &info, &now) > 0) {
	}
}

}  // namespace

// A message is at most message_limit bytes: its length fits the upper half.
Link::Link(pid_t server, bool plain, int width, std::size_t length, int pidfd)
    : server_(server), plain_(plain), question_tag_(protocol::question_tag(width)),
      length_(static_cast<std::uint32_t>(length)),
      pidfd_(pidfd >= 0 ? pidfd : drevla::open_pidfd(server)), open_error_(errno),
      counter_(first_counter())
{
	if (plain_)
		return;
	sigset_t set = answers();
	sigprocmask(SIG_BLOCK, &set, nullptr);
}

Link::~Link()
{
	if (pidfd_ >= 0)
		close(pidfd_);
}

// sig without a value, as kill() would send it.
int Link::signal(int sig) const
{
	if (pidfd_ < 0) {
		errno = open_error_;
		return -1;
	}
	return drevla::signal_pidfd(pidfd_, sig);
}

// sig queued with value, as sigqueue() would send it, and upper, the
// value's upper half.
int Link::queue(int sig, int value, std::uint32_t upper) const
{
	if (pidfd_ < 0) {
		errno = open_error_;
		return -1;
	}
	return drevla::queue_pidfd(pidfd_, sig, protocol::with_upper(value, upper));
}

bool Link::alive() const
{
	return !drevla::pidfd_gone(pidfd_);
}

// Read first, then confirmed: a process that has not exited now had not
// while /proc was read, so the pid was still its own.
drevla::ProcessFacts Link::facts() const
{
	drevla::ProcessFacts facts = drevla::read_process(server_);
	return alive() ? facts : drevla::ProcessFacts{};
}

// The server has not answered: still a process that takes the signals, or
// one /proc does not show?
bool Link::still_there() const
{
	drevla::Receiver receiver = drevla::receiver_of(server_);
	if (alive() && receiver != drevla::Receiver::does_not)
		return true;
	errno = ESRCH;
	return false;
}

// The tag and the counter of the next signal.
int Link::next_value(unsigned tag)
{
	return protocol::tagged(tag, counter_++);
}

// The question once, or again with its first value; gone when it cannot be sent.
Reply Link::question()
{
	asked_ = true;
	turn_waits_ = 0;
	if (queue(protocol::question_signal, question_, length_) != 0)
		return {Reply::gone};
	return {};
}

// The grant: the turn is this client's, and the replies that came before it
// (busy answers to questions asked again, a grant twice) must not be read
// as replies to the bits.
void Link::granted(const Reply &reply)
{
	if (reply.kind != Reply::answered)
		return;
	held_ = true;
	drop_pending_replies();
}

// The question up to question_tries times, each awaiting its reply, none
// of them past until.
Reply Link::questions(Clock::time_point until)
{
	Reply reply;
	for (int i = 0; i < question_tries && reply.kind == Reply::none; i++) {
		Clock::duration left = until - Clock::now();
		if (left <= Clock::duration::zero())
			break;
		reply = question();
		if (reply.kind == Reply::none)
			reply = await_reply(server_, question_, std::min(question_wait, left));
	}
	granted(reply);
	return reply;
}

// Asked with question_signal, whose default action is to be ignored: a process
// that does not answer it has been sent nothing that could end it or that
// it would write as a digit.
Reply Link::ask()
{
	if (plain_)
		return {Reply::answered};
	question_ = next_value(question_tag_);
	return questions(Clock::time_point::max());
}

Reply Link::ask_again(Clock::time_point until)
{
	if (!still_there())
		return {Reply::gone};
	return questions(until);
}

Reply Link::await_turn()
{
	Reply reply = await_reply(server_, question_, turn_wait);
	granted(reply);
	if (reply.kind != Reply::none)
		return reply;
	if (++turn_waits_ < turn_asks_every)
		return reply;
	if (!still_there())
		return {Reply::gone};
	return question();
}

// Sent again with the same value, after first_resend and then each
// resend_every, for as long as the process is there: the server writes a
// value once and answers it again without a digit.
Sent Link::send(int bit)
{
	int sig = bit != 0 ? SIGUSR1 : SIGUSR2;
	if (plain_) {
		if (!await_receiver() || signal(sig) != 0)
			return Sent::gone;
		pause_for(plain_pace);
		return Sent::answered;
	}
	int value = next_value(protocol::message_tag);
	Clock::time_point sent = Clock::now();
	for (Clock::duration wait = first_resend;; wait = resend_every) {
		if (queue(sig, value) != 0)
			return Sent::gone;
		Reply reply = await_reply(server_, value, wait);
		if (reply.kind == Reply::answered) {
			stall_over();
			return Sent::answered;
		}
		if (reply.kind == Reply::busy)
			return Sent::lost_turn;
		if (!still_there())
			return Sent::gone;
		if (Clock::now() - sent > stall_after)
			stall(why_silent(facts()));
	}
}

// Standard signals sent to a process that cannot take them yet merge while
// it is stopped, or blocked writing its output (its handler waiting in
// write() with the signals blocked): with the plain protocol, that is a bit
// lost.  The wait ends when the process goes on (true), or is gone (false,
// errno ESRCH).
bool Link::await_receiver()
{
	for (drevla::ProcessFacts now = drevla::read_process(server_); alive();
		now = drevla::read_process(server_)) {
		Silence why = held_up(now);
		if (why == Silence::unknown) {
			stall_over();
			return true;
		}
		stall(why);
		pause_for(held_up_look_every);
	}
	errno = ESRCH;
	return false;
}

// The watch hears of a stall once, why being what /proc showed then.
void Link::stall(Silence why)
{
	if (!stalled_ && watch_ != nullptr)
		watch_->stalled(why);
	stalled_ = true;
}

// An answer after a stall: the watch hears of it.
void Link::stall_over()
{
	if (stalled_ && watch_ != nullptr)
		watch_->answers_again();
	stalled_ = false;
}

// Resent after first_resend and then each resend_every, as a bit is.  The
// patience counts only the time in which /proc shows nothing that holds the
// server up: a server stopped or blocked writing is waited for as long as
// it is there.
Ending Link::hand_back(bool whole)
{
	asked_ = held_ = false;
	int value = next_value(protocol::hand_back_tag);
	std::uint32_t upper = whole ? 0 : protocol::ended_early;
	Clock::time_point sent = Clock::now();
	Clock::time_point unexplained_since = sent;
	for (Clock::duration wait = first_resend;; wait = resend_every) {
		if (queue(protocol::question_signal, value, upper) != 0)
			return Ending::gone;
		if (await_reply(server_, value, wait).kind == Reply::answered) {
			stall_over();
			return Ending::confirmed;
		}
		if (!still_there())
			return Ending::gone;
		Silence why = why_silent(facts());
		Clock::time_point now = Clock::now();
		if (why != Silence::unknown)
			unexplained_since = now;
		else if (now - unexplained_since >= answer_patience)
			return Ending::unanswered;
		if (now - sent > stall_after)
			stall(why);
	}
}

// Before the first byte: nothing of the message was sent, which the
// hand-back says.
void Link::release()
{
	if (!asked_)
		return;
	asked_ = held_ = false;
	int value = next_value(protocol::hand_back_tag);
	for (Clock::duration wait : release_waits) {
		if (queue(protocol::question_signal, value, protocol::ended_early) != 0
			|| await_reply(server_, value, wait).kind == Reply::answered)
			return;
	}
}

}  // namespace client
