// Whether a process takes both user signals: what /proc/PID/status and
// /proc/PID/syscall say of it, read into plain facts, and the decision on
// those facts, a function of them alone.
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
};

enum class Receiver { handles, does_not, unknown };

ProcessFacts read_process(pid_t pid);

// Both user signals caught, or both blocked (a receiver taking them with
// sigwaitinfo), or the process inside rt_sigtimedwait, during which its
// blocked mask reads without the signals it waits for.  A zombie handles
// nothing; a process /proc does not show is unknown.
Receiver judge(const ProcessFacts &facts);

inline Receiver receiver_of(pid_t pid)
{
	return judge(read_process(pid));
}

}  // namespace client
