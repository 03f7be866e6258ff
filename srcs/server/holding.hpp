// Who holds the server and who waits for it, and the handler that takes
// every signal: it gathers the facts, asks decide() and carries the result
// out (the digit, the answer, the change of the state).
#pragma once

#include <csignal>

#include "options.hpp"

namespace server {

// The server's own pid and uid, which every answer carries, and what its
// command line asked; before the first signal is let in.
void start_holding(const Options &options);

// The handler of both user signals and of the question signal.  All three
// must be blocked while it runs: it is the only user of the state.
void on_signal(int sig, siginfo_t *info, void *context);

}  // namespace server
