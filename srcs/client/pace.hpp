// The client's clock, the paces of its signals, which the transport keeps
// and the display reports, and the display's own wait.
#pragma once

#include <chrono>

namespace client {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The tests' build of the client takes shorter paces from a header of theirs.
#ifdef KIV_TEST_PACE
#include KIV_TEST_PACE
#else
// The plain protocol's time after every signal: what keeps two signals of
// one kind from meeting at the server.
inline constexpr Clock::duration plain_pace = 1s;
// A bit the server did not answer within first_resend was lost (merged with
// another sender's signal of the same kind, or its information dropped by a
// full signal queue): it goes again, then once each resend_every while the
// server is there.  Well above the stalls of a millisecond or two that
// cross-core runs see.
inline constexpr Clock::duration first_resend = 50ms;
inline constexpr Clock::duration resend_every = 1s;
// A bit unanswered this long, the server still there, is a stall worth a word.
inline constexpr Clock::duration stall_after = 2s;
// A process that takes the question as a server does and does not answer
// it is asked for this long before it is given up; a server that does not
// confirm the end of a message, /proc showing nothing that holds it up, is
// given as long.
inline constexpr Clock::duration answer_patience = 5s;
// A transfer that has taken this long shows its progress on a terminal.
inline constexpr Clock::duration progress_after = 1s;
#endif

}  // namespace client
