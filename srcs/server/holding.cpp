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
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "decide.hpp"
#include "drevla.h"
#include "output.hpp"

namespace server {

namespace {

struct Client {
	pid_t pid = 0;
	int pidfd = -1;      // -1: no process
	unsigned count = 0;  // the holder's last value, a waiter's question
};

constexpr std::size_t max_waiters = 64;

struct State {
	Client holder;
	std::array<Client, max_waiters> waiters;
	std::size_t waiting = 0;
	pid_t self = 0;
	uid_t uid = 0;
	Options options;
};

State state;

int open_pidfd(pid_t pid)
{
	return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool gone(int pidfd)
{
	pollfd p = {pidfd, POLLIN, 0};
	return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

// A queued signal from this server through a pidfd.
bool send(int pidfd, int sig, int value)
{
	siginfo_t info{};
	info.si_signo = sig;
	info.si_code = SI_QUEUE;
	info.si_pid = state.self;
	info.si_uid = state.uid;
	info.si_value.sival_int = value;
	return syscall(SYS_pidfd_send_signal, pidfd, sig, &info, 0) == 0;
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

// The first waiter still there becomes the holder and is granted its turn;
// those that have gone are passed over.
void promote()
{
	while (state.waiting > 0) {
		Client w = take_waiter(0);
		if (!gone(w.pidfd)
			&& send(w.pidfd, SIGUSR1,
				protocol::tagged(protocol::message_tag, w.count))) {
			state.holder = w;
			return;
		}
		close(w.pidfd);
	}
}

void let_holder_go()
{
	close(state.holder.pidfd);
	state.holder = {};
	promote();
}

// True when the turn passed on to pid: its grant has gone already.
bool drop_gone_holder(pid_t pid)
{
	if (state.holder.pidfd < 0 || !gone(state.holder.pidfd))
		return false;
	let_holder_go();
	return state.holder.pidfd >= 0 && state.holder.pid == pid;
}

Facts facts_for(pid_t sender)
{
	Facts f;
	f.held = state.holder.pidfd >= 0 && !gone(state.holder.pidfd);
	f.holder = state.holder.pid;
	f.last = state.holder.count;
	f.waiting = find_waiter(sender) < state.waiting;
	f.waiters_full = state.waiting == max_waiters;
	return f;
}

// slot becomes the sender, with a pidfd of its own; false when it has gone.
bool open_as(Client &slot, const Arrival &a)
{
	int pidfd = open_pidfd(a.pid);
	if (pidfd < 0)
		return false;
	slot = {a.pid, pidfd, protocol::counter_of(a.value)};
	return true;
}

// False when the sender has gone before it could be recorded: no answer then.
bool apply(Change change, const Arrival &a)
{
	switch (change) {
	case Change::none:
		return true;
	case Change::hold:
		return open_as(state.holder, a);
	case Change::enqueue:
		if (!open_as(state.waiters[state.waiting], a))
			return false;
		state.waiting++;
		return true;
	case Change::advance:
		state.holder.count = protocol::counter_of(a.value);
		return true;
	case Change::requeue:
		state.waiters[find_waiter(a.pid)].count = protocol::counter_of(a.value);
		return true;
	case Change::release:
		let_holder_go();
		return true;
	case Change::leave:
		close(take_waiter(find_waiter(a.pid)).pidfd);
		return true;
	}
	return false;
}

// The pidfd of the holder or of a waiter of that pid; -1 for any other.
int pidfd_of(pid_t pid)
{
	if (pid == state.holder.pid)
		return state.holder.pidfd;
	std::size_t i = find_waiter(pid);
	return i < state.waiting ? state.waiters[i].pidfd : -1;
}

// Through the pidfd of a holder or a waiter; to any other sender by its pid,
// which the kernel gave with the signal.
void reply(pid_t to, int sig, int value)
{
	int pidfd = pidfd_of(to);
	if (pidfd >= 0) {
		send(pidfd, sig, value);
		return;
	}
	sigval v{};
	v.sival_int = value;
	sigqueue(to, sig, v);
}

void answer(Answer answer, const Arrival &a, pid_t holder)
{
	if (answer == Answer::echo)
		reply(a.pid, SIGUSR1, a.value);
	else if (answer == Answer::busy)
		reply(a.pid, SIGUSR2,
			protocol::tagged(protocol::busy_tag, static_cast<unsigned>(holder)));
}

}  // namespace

void start_holding(const Options &options)
{
	state.options = options;
	state.self = getpid();
	state.uid = getuid();
}

// errno belongs to the interrupted code, so it is given back as found.  A
// sender that lets its place go is answered while its pidfd is still known.
void on_signal(int sig, siginfo_t *info, void *context)
{
	(void)context;
	int saved = errno;
	Arrival a = {sig, info->si_code, info->si_pid, info->si_value.sival_int};
	// A waiter whose question finds the holder gone is granted by the
	// promotion; a second grant, still pending, would take the place of the
	// answer to its first bit.
	if (is_question(a) && drop_gone_holder(a.pid)) {
		errno = saved;
		return;
	}
	Facts f = facts_for(a.pid);
	Decision d = decide(a, f);
	if (d.write)
		write_digit(sig == SIGUSR1 ? '1' : '0');
	if (d.change == Change::release || d.change == Change::leave) {
		answer(d.answer, a, f.holder);
		apply(d.change, a);
	} else if (apply(d.change, a)) {
		answer(d.answer, a, f.holder);
	}
	errno = saved;
}

}  // namespace server
