// The signal protocol between the client and the server, and nothing else:
// it writes nothing to any descriptor.  With answers (the default) every bit
// is queued with a tagged, counted value, and the next leaves once the
// server has answered it; with the plain protocol each bit is sent with kill
// and followed by the plain pace.
#pragma once

#include <chrono>
#include <sys/types.h>

namespace client {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The plain protocol's time after every signal: what keeps two signals of
// one kind from meeting at the server.
inline constexpr Clock::duration plain_pace = 1s;
// The longest wait for the answer to a bit; a receiver that never answers
// therefore gets the plain pace too.
inline constexpr Clock::duration longest_wait = 1s;
// Once a server has answered, a bit it did not answer within this was lost
// (merged with another sender's signal of the same kind): it goes again.
// Well above the stalls of a millisecond or two that cross-core runs see.
inline constexpr Clock::duration first_resend = 50ms;

// What the question before the first bit learned of the server.
enum class Answer {
	grant,  // it answers: each bit goes as soon as the one before is answered
	none,   // no answer: one bit each longest_wait, each sent once
};

class Link {
public:
	// With answers, both user signals are blocked from here on: an answer
	// usually comes before the wait for it begins.
	Link(pid_t server, bool plain);

	// The question, asked once before the first bit; with the plain
	// protocol nothing is asked and the answer is none.
	Answer ask();

	// One bit, 1 or 0, and its answer when the server gives them.  False
	// when the server cannot be signalled, errno telling why.
	bool send(int bit);

	pid_t server() const { return server_; }
	bool plain() const { return plain_; }

private:
	int next_value();
	bool send_queued(int sig);

	pid_t server_;
	bool plain_;
	bool answered_ = false;  // the server has answered
	unsigned counter_;       // of the next signal, from an unpredictable start
};

}  // namespace client
