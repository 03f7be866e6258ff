// How the server ends by a signal, SIGTERM, SIGINT or SIGHUP: what it holds
// is written first, marked as cut by its end, then it dies by that signal,
// so that its parent sees why.  Such a signal that comes while a handler or
// the wait's tending changes the state waits until the change is done; one
// that interrupts a write that cannot go on (its output not being read), and
// a second one while the server writes what it holds, end it at once.
#pragma once

#include <csignal>

namespace server {

// The handler of the ending signals: installed without SA_RESTART, so that
// a write waiting for room is interrupted, with SA_NODEFER, so that a second
// signal can stop the ending, and with the protocol's signals blocked.
void on_ending(int sig, siginfo_t *info, void *context);

// Around every change of the state: an ending signal that comes in between
// ends the server once the change is done.
void begin_change();
void end_change();

// For a write that an interrupt left unfinished: if an ending signal
// interrupted it, the server ends by it now, its output not taking what it
// holds.
void end_if_interrupted();

}  // namespace server
