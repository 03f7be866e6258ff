// What /proc/PID/status and /proc/PID/syscall say of a process, read into
// plain facts, and the decisions on those facts, functions of them alone:
// whether it takes both user signals, and why it may not answer.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace client {

struct ProcessFacts {
	bool found = false;         // /proc/PID/status could be read
	char state = '?';           // its State letter
	std::uint64_t blocked = 0;  // SigBlk
	std::uint64_t caught = 0;   // SigCgt
	long syscall = -1;          // the system call it sits in; -1 when none or unreadable
	long queued = 0;            // SigQ: signals queued for its user, of
	long queue_limit = -1;      // at most this many (-1: unknown; 0: none at all)
};

enum class Receiver { handles, does_not, unknown };

ProcessFacts read_process(pid_t pid);

// Both user signals caught, or both blocked (a receiver taking them with
// sigwaitinfo), or the process inside rt_sigtimedwait, during which its
// blocked mask reads without the signals it waits for.  A zombie handles
// nothing; a process /proc does not show is unknown.
Receiver judge(const ProcessFacts &facts);

// As a server does: the question signal caught or blocked (taken with
// sigwaitinfo) as well as both user signals handled.  Such a process that
// does not answer is taken for a server that cannot answer yet.
bool takes_questions(const ProcessFacts &facts);

// State T or t: stopped (Ctrl-Z, SIGSTOP) or stopped by a debugger.
bool is_stopped(const ProcessFacts &facts);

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
Silence silence_of(const ProcessFacts &process, const ProcessFacts &asker);
// silence_of the process and of this one, the asker.
Silence why_silent(const ProcessFacts &process);

inline Receiver receiver_of(pid_t pid)
{
	return judge(read_process(pid));
}

}  // namespace client
