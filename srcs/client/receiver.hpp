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

// The facts of the silent process and of the one that asked.
Silence silence_of(const drevla::ProcessFacts &process, const drevla::ProcessFacts &asker);
// silence_of the process and of this one, the asker.
Silence why_silent(const drevla::ProcessFacts &process);

}  // namespace client
