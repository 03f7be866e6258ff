// What /proc/PID/status and /proc/PID/syscall say of a process, read into
// plain facts, and the judgements on those facts, functions of them alone:
// whether it takes both user signals, the question as a server does, and
// what holds it up.  The reading opens, reads and closes into fixed buffers,
// with no allocation: safe in a signal handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace drevla {

struct ProcessFacts {
	bool found = false;         // /proc/PID/status could be read
	char state = '?';           // its State letter
	std::uint64_t blocked = 0;  // SigBlk
	std::uint64_t caught = 0;   // SigCgt
	long syscall = -1;          // the system call it sits in; -1 when none or unreadable
	long queued = 0;            // SigQ: signals queued for its user, of
	long queue_limit = -1;      // at most this many (-1: unknown; 0: none at all)
};

ProcessFacts read_process(pid_t pid);

enum class Receiver { handles, does_not, unknown };

// Both user signals caught, or both blocked (a receiver taking them with
// sigwaitinfo), or the process inside rt_sigtimedwait, during which its
// blocked mask reads without the signals it waits for.  A zombie handles
// nothing; a process /proc does not show is unknown.
Receiver judge(const ProcessFacts &facts);

// As a server does: the question signal caught or blocked (taken with
// sigwaitinfo) as well as both user signals handled.
bool takes_questions(const ProcessFacts &facts);

// State T or t: stopped (Ctrl-Z, SIGSTOP) or stopped by a debugger.
bool is_stopped(const ProcessFacts &facts);

// Inside write(2): a process whose output is not being read.
bool is_writing(const ProcessFacts &facts);

// Its user's signal queue is full: a signal queued to it arrives without
// its value.
bool queue_full(const ProcessFacts &facts);

// Decimal digits, at least one, to their value when it is at most limit;
// nothing for any other text.  The one reader of the numbers in /proc and in
// the entries of names.
std::optional<unsigned long long> decimal_of(std::string_view text, unsigned long long limit);

// The start time of the process, field 22 of /proc/PID/stat, in clock ticks
// after boot: with the pid, it tells a process from a later one given the
// same pid.  Nothing when it cannot be read, errno saying why (EIO for a
// line without it).
std::optional<unsigned long long> start_time(pid_t pid);
// Field 22 of a /proc/PID/stat line; nothing when the line has none.
std::optional<unsigned long long> start_time_in_stat(std::string_view stat);

inline Receiver receiver_of(pid_t pid)
{
	return judge(read_process(pid));
}

}  // namespace drevla
