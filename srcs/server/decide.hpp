// The server's decisions: a signal that has arrived is classified once (its
// kind, its sender, its counter), and what it gets (a digit or none, an
// answer or none, a change of who holds the server, in which order) is a pure
// function of that and of the facts of the state.  Nothing here reads or
// changes the state; the holding gathers the facts and carries the decision
// out.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace server {

// A signal as the kernel gave it: its number and what it told of its sender.
struct Taken {
	int sig;                  // SIGUSR1, SIGUSR2 or the question signal
	int code;                 // si_code
	pid_t pid;                // si_pid
	int value;                // si_value.sival_int (only meaningful for SI_QUEUE)
	std::uint32_t upper = 0;  // protocol::upper_of(si_value), as value
};

enum class Kind {
	ignored,    // nothing of the protocol: neither written nor answered
	plain,      // a user signal without a tag (kill, --plain): a digit
	stripped,   // a user signal a full queue took the sender and value of
	bit,        // a user signal queued with message_tag by a named sender
	question,   // the question signal with a question's tag
	hand_back,  // the question signal with hand_back_tag
};

// A signal classified: what decide() and the holding read of it.
struct Arrival {
	Kind kind = Kind::ignored;
	int digit = 0;             // 1 for SIGUSR1, 0 for SIGUSR2
	pid_t sender = 0;          // named by the kernel; 0 for plain and stripped
	unsigned counter = 0;      // of a bit, a question or a hand-back
	int value = 0;             // as it came, for an answer that echoes it
	int width = 0;             // of a question: bits a byte of the message
	std::uint32_t length = 0;  // of a question: its bytes (protocol::length_unknown)
	bool early = false;        // of a hand-back: its sender stopped before its end
};

// A queued signal whose sender is the server itself is ignored: no client
// may make the server grant or answer itself.
Arrival classify(const Taken &t, pid_t self);

// What the state says about the sender and the server, gathered before the
// decision.
struct Facts {
	bool held = false;          // a process holds the server
	bool holder_gone = false;   // and it has gone without handing back
	pid_t holder = 0;           // its pid
	unsigned last = 0;          // the last counter value of its that was taken
	bool granted = false;       // granted its turn by what this signal caused
	bool waiting = false;       // the sender is among the waiters
	bool waiter_gone = false;   // and the process recorded there has gone
	bool waiters_full = false;  // no room for one more waiter
};

enum class Digit {
	none,
	plain,    // written as it comes (or gathered into the plain record)
	holders,  // the holder's next bit: held back until its byte is whole
};

enum class Answer {
	none,
	echo,  // SIGUSR1 with the value of the signal answered
	busy,  // SIGUSR2, busy_tag and the holder's pid
};

enum class Change {
	none,
	drop_gone,  // the gone holder's turn ends, cut; then decide again
	hold,       // the sender becomes the holder, its counter the last value
	advance,    // the holder's last value becomes the signal's counter
	enqueue,    // the sender joins the waiters at the back
	requeue,    // the sender, a waiter, keeps its place with its new counter
	renew,      // the sender takes over the place of a gone waiter of its pid
	release,    // the holder's turn ends, the first live waiter follows
	leave,      // the sender, a waiter, leaves the waiters
};

// Answer first while the sender's pidfd is still known (it is about to be
// let go), or change first, and answer only if the change could be made (a
// sender that has gone before it could be recorded gets nothing).
enum class Order { change_first, answer_first };

struct Decision {
	Digit digit = Digit::none;
	Answer answer = Answer::none;
	Change change = Change::none;
	Order order = Order::change_first;

	bool operator==(const Decision &) const = default;
};

Decision decide(const Arrival &a, const Facts &f);

}  // namespace server
