#include "link.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

#include "drevla.h"
#include "receiver.hpp"

namespace client {

namespace {

// The question goes up to question_tries times, since it can merge with
// another client's; each waits question_wait for its answer.
constexpr int question_tries = 3;
constexpr Clock::duration question_wait = 100ms;

// A new client must never pass for an earlier one that had the same pid, and
// the server takes a value it saw last from that pid for a repeat.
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

// The whole plain pace, even when a handler cuts the wait short.
void pause_plain_pace()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	timespec until = to_timespec(std::chrono::seconds(now.tv_sec)
		+ std::chrono::nanoseconds(now.tv_nsec) + plain_pace);
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
	}
}

// True when the server's answer to value comes within wait: a SIGUSR1 queued
// by pid with that value.  Anything else (a foreign signal, the late answer
// to an earlier bit) is passed over.
bool await_answer(pid_t pid, int value, Clock::duration wait)
{
	sigset_t answer;
	sigemptyset(&answer);
	sigaddset(&answer, SIGUSR1);
	for (auto deadline = Clock::now() + wait;;) {
		auto left = deadline - Clock::now();
		if (left <= Clock::duration::zero())
			return false;
		timespec ts = to_timespec(left);
		siginfo_t info;
		int sig = sigtimedwait(&answer, &info, &ts);
		if (sig == SIGUSR1 && info.si_code == SI_QUEUE && info.si_pid == pid
			&& info.si_value.sival_int == value)
			return true;
		if (sig < 0 && errno == EAGAIN)
			return false;
	}
}

// The server has stopped answering: still a process that takes the signals?
bool still_there(pid_t pid)
{
	if (kill(pid, 0) != 0)
		return false;
	if (receiver_of(pid) == Receiver::does_not) {
		errno = ESRCH;
		return false;
	}
	return true;
}

}  // namespace

Link::Link(pid_t server, bool plain) : server_(server), plain_(plain), counter_(first_counter())
{
	if (plain_)
		return;
	sigset_t user_signals;
	sigemptyset(&user_signals);
	sigaddset(&user_signals, SIGUSR1);
	sigaddset(&user_signals, SIGUSR2);
	sigprocmask(SIG_BLOCK, &user_signals, nullptr);
}

// The tag and the counter of the next signal that asks for an answer.
int Link::next_value()
{
	return static_cast<int>(drevla::answer_tag | (counter_++ & drevla::answer_counter_mask));
}

// Asked with answer_probe, which no receiver writes as a digit.  Without it,
// a first bit lost in a merge could not be told from a receiver that never
// answers.
Answer Link::ask()
{
	if (plain_)
		return Answer::none;
	sigval value{};
	value.sival_int = next_value();
	for (int i = 0; i < question_tries && !answered_; i++) {
		if (sigqueue(server_, drevla::answer_probe, value) != 0)
			break;
		answered_ = await_answer(server_, value.sival_int, question_wait);
	}
	return answered_ ? Answer::grant : Answer::none;
}

bool Link::send(int bit)
{
	int sig = bit != 0 ? SIGUSR1 : SIGUSR2;
	if (!plain_)
		return send_queued(sig);
	if (kill(server_, sig) != 0)
		return false;
	pause_plain_pace();
	return true;
}

// A server that has answered before and is silent now lost the bit or is
// stopped or busy: the same value goes again, after first_resend and then
// each longest_wait, as long as the process is there.  A receiver that never
// answered gets each bit once.
bool Link::send_queued(int sig)
{
	sigval value{};
	value.sival_int = next_value();
	for (int attempt = 0;; attempt++) {
		if (sigqueue(server_, sig, value) != 0)
			return false;
		Clock::duration wait = answered_ && attempt == 0 ? first_resend : longest_wait;
		if (await_answer(server_, value.sival_int, wait)) {
			answered_ = true;
			return true;
		}
		if (!answered_)
			return true;
		if (!still_there(server_))
			return false;
	}
}

}  // namespace client
