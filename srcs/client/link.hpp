// The signal protocol between the client and the server, and nothing else:
// it writes nothing to any descriptor.  Every signal goes through a pidfd
// opened before the first, so that a process that takes the server's pid
// once it has gone is sent nothing.  With answers (the default) the client
// first asks for the server and waits for its turn; every bit is then
// queued with a tagged, counted value and sent again until the server has
// answered it, and the end of the message hands the server back.  With the
// plain protocol nothing is asked: each bit is sent without a value, never
// into a process stopped or blocked writing its output, and followed by the
// plain pace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "pace.hpp"
#include "protocol.h"
#include "receiver.hpp"

namespace client {

// What the server said to the question, or to the wait for a turn.
struct Reply {
	enum Kind {
		answered,  // the server is this client's: its bits may go
		busy,      // another client holds it; this one waits its turn
		none,      // no answer (yet)
		gone,      // the server cannot be signalled, errno telling why
	};
	Kind kind = none;
	pid_t holder = 0;  // with busy: the client it serves, 0 when it names none
};

// What became of a bit.
enum class Sent {
	answered,   // the server wrote it (with the plain protocol: it was sent)
	gone,       // the server cannot be signalled, errno telling why
	lost_turn,  // the server answers busy: it no longer counts this client as its sender
};

// What the server said to the hand-back of a message.
enum class Ending {
	confirmed,   // it answered: everything of the message is written
	gone,        // the server cannot be signalled, errno telling why
	unanswered,  // it is there, and /proc showed nothing that held it up
	             // while it did not answer for answer_patience
};

// What a transfer tells while it waits, for the display to say: once, a
// stall and what /proc shows of the server then (with answers, a bit or the
// hand-back unanswered for longer than stall_after; with the plain protocol,
// a receiver found stopped or blocked writing before a bit); and the answer
// that ends it (with the plain protocol, the receiver going on).
class Watch {
public:
	virtual void stalled(Silence why) = 0;
	virtual void answers_again() = 0;

protected:
	~Watch() = default;
};

class Link {
public:
	// With answers, both user signals are blocked from here on: an answer
	// usually comes before the wait for it begins.  The width (bits a byte)
	// and the message's length in bytes are told to the server in the
	// question.  pidfd: one of server opened already (a server found by its
	// name), which the link then owns; -1 to open one.
	Link(pid_t server, bool plain, int width, std::size_t length, int pidfd = -1);
	~Link();
	Link(const Link &) = delete;
	Link &operator=(const Link &) = delete;

	// The question, a few times within about half a second; with the
	// plain protocol nothing is asked and the reply is answered at once.
	Reply ask();
	// After ask() had no reply: the question again, a few times, within
	// about half a second and before until.
	Reply ask_again(Clock::time_point until);
	// After busy: the grant, when the server sends it, within a tenth of a
	// second, or none; the question goes again once a second, in case the
	// grant was lost, as long as the server is there.
	Reply await_turn();

	// One bit, 1 or 0, resent until the server answers it; with the plain
	// protocol, sent once the receiver is neither stopped nor blocked
	// writing.
	Sent send(int bit);

	// The holder's hand-back, whole: after the last byte, or not (the
	// message ended early, which the hand-back says).  Resent as a bit is
	// until the server confirms it, having written everything of the
	// message; while /proc shows nothing that holds the server up, for
	// answer_patience at most.
	Ending hand_back(bool whole);
	// The hand-back of a client that leaves before its message, once a
	// question was asked: a server whose grant was lost is free for the next
	// client, or this one leaves the clients waiting.  Resent a few times
	// when unanswered; the server frees a holder that has exited anyway.
	void release();
	// The server granted this client its turn, not yet handed back.
	bool holds() const { return held_; }

	// The server as /proc shows it, while the pidfd says it is still the
	// process asked (found false otherwise).
	drevla::ProcessFacts facts() const;
	// Who hears the progress of the transfer; none at first.
	void watch(Watch *watch) { watch_ = watch; }

	pid_t server() const { return server_; }
	bool plain() const { return plain_; }

private:
	int next_value(unsigned tag);
	int signal(int sig) const;
	int queue(int sig, int value, std::uint32_t upper = 0) const;
	void granted(const Reply &reply);
	bool alive() const;
	bool still_there() const;
	Reply question();
	Reply questions(Clock::time_point until);
	bool await_receiver();
	void stall(Silence why);
	void stall_over();

	pid_t server_;
	bool plain_;
	unsigned question_tag_;
	std::uint32_t length_;  // told in the question
	int pidfd_;
	int open_error_;  // why the pidfd could not be opened
	Watch *watch_ = nullptr;
	bool stalled_ = false;  // the watch was told of a stall not yet over
	bool asked_ = false;    // the question went at least once
	bool held_ = false;     // the grant came, the hand-back not yet
	int question_ = 0;      // its value, sent again while waiting
	int turn_waits_ = 0;    // waits for the turn since the question went last
	unsigned counter_;      // of the next signal, from an unpredictable start
};

}  // namespace client
