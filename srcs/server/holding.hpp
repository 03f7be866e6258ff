// Who holds the server and who waits for it, the handler that takes every
// signal (it classifies the signal, gathers the facts, asks decide() and
// carries the result out), and the loop that waits between signals.
#pragma once

#include <csignal>

namespace server {

// The server's own pid, which no sender may name; before the first signal
// is let in.
void start_holding();

// The handler of both user signals and of the question signal.  All three
// must be blocked while it runs: it is the only user of the state.
void on_signal(int sig, siginfo_t *info, void *context);

// Waits for signals with the mask unblocked, the handled signals blocked
// outside the wait: between signals it ends the turn of a holder that has
// gone and a plain record whose time has passed.  Never returns.
[[noreturn]] void serve(const sigset_t &unblocked);

}  // namespace server
