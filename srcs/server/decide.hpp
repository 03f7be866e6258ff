// The server's decisions: what a signal that has arrived gets (a digit or
// none, an answer or none, a change of who holds the server), as a pure
// function of the signal, what it carried and the facts of the state.  It
// reads nothing and changes nothing itself; the holding applies the result.
#pragma once

#include <sys/types.h>

namespace server {

// A signal as taken: its number and what the kernel told of its sender.
struct Arrival {
	int sig;    // SIGUSR1, SIGUSR2 or the question signal
	int code;   // si_code
	pid_t pid;  // si_pid
	int value;  // si_value.sival_int (only meaningful for SI_QUEUE)
};

// What the state says about the sender and the server, gathered before the
// decision.  A holder that has gone counts as none.
struct Facts {
	bool held = false;          // a live process holds the server
	pid_t holder = 0;           // its pid
	unsigned last = 0;          // the last counter value of its that was taken
	bool waiting = false;       // the sender is among the waiters
	bool waiters_full = false;  // no room for one more waiter
};

enum class Answer {
	none,
	echo,  // SIGUSR1 with the value of the signal answered
	busy,  // SIGUSR2, busy_tag and the holder's pid
};

enum class Change {
	none,
	hold,     // the sender becomes the holder, its counter the last value
	advance,  // the holder's last value becomes the signal's counter
	enqueue,  // the sender joins the waiters at the back
	requeue,  // the sender, a waiter, keeps its place with its new counter
	release,  // the holder goes, the first live waiter follows
	leave,    // the sender, a waiter, leaves the waiters
};

struct Decision {
	bool write = false;  // the signal's digit
	Answer answer = Answer::none;
	Change change = Change::none;

	bool operator==(const Decision &) const = default;
};

// True for a question: the state's gone holder is dropped before deciding.
bool is_question(const Arrival &a);

Decision decide(const Arrival &a, const Facts &f);

}  // namespace server
