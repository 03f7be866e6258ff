// The message's turn at the server: the question, and the wait while the
// server serves another client.  A process that does not answer is refused
// before any user signal reaches it; an interrupt while waiting ends the
// client, which first leaves the clients waiting.
#pragma once

#include "link.hpp"
#include "progress.hpp"
#include "trace.hpp"

namespace client {

// 0 once the server is this client's (at once with the plain protocol);
// the exit status otherwise, its line written.
int take_turn(Link &link, Trace &trace, Progress &progress);

// When an interrupt is pending, between two bytes or while waiting: the
// trace's line ended, the progress line erased, the server handed back (by
// a holder, as a message ended early, said when the server does not
// confirm it), and the client ended by the signal.
void end_if_interrupted(Link &link, Trace &trace, Progress &progress);

}  // namespace client
