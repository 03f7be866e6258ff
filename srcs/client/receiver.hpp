// Why a receiver may leave the client unanswered, decided on the facts
// /proc shows of it (the programs' process_facts.hpp) and of the client.
#pragma once

#include "process_facts.hpp"

namespace client {

// Why a process may leave the question unanswered, as far as /proc tells.
enum class Silence {
	unknown,         // nothing shows why: no server of this kind
	stopped,         // State T or t: a server paused (Ctrl-Z, SIGSTOP, a debugger)
	writing,         // inside write(2): a server whose output is not being read
	queue_full,      // its user's signal queue is full: the question came
	                 // without the value that makes it one
	own_queue_full,  // the asker's is: the answer comes without its value
};

// What holds a process up as its state shows it, before any signal: stopped,
// blocked writing; unknown when neither.
Silence held_up(const drevla::ProcessFacts &process);
// A process that takes both user signals and may take the question as well:
// it catches or blocks SIGURG, or sits in rt_sigtimedwait, whose waited
// signals /proc does not show.  One /proc does not show may be anything.
bool could_be_server(const drevla::ProcessFacts &process);
// The facts of the silent process and of the one that asked.
Silence silence_of(const drevla::ProcessFacts &process, const drevla::ProcessFacts &asker);
// silence_of the process and of this one, the asker.
Silence why_silent(const drevla::ProcessFacts &process);

}  // namespace client
