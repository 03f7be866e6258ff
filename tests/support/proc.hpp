// What /proc says of a process, as the tests read it: one reader of the
// status lines, and the fields the tests look at.
#pragma once

#include <string>
#include <sys/types.h>

namespace kiv_test {

// The first word after "field:" in /proc/PID/status ("S" of "State:	S
// (sleeping)"), or "" when the process or the line is not there.
std::string status_field(pid_t pid, const std::string &field);

// A signal mask of /proc/PID/status (SigBlk, SigIgn, SigPnd...), cut to the
// standard signals (the C library keeps two real-time signals of its own
// out of reach of sigaction); ~0 when it cannot be read.
unsigned long long status_mask(pid_t pid, const std::string &field);

// The bit of sig in such a mask.
constexpr unsigned long long signal_bit(int sig)
{
	return 1ULL << (sig - 1);
}

// The first word of /proc/PID/syscall: the number of the system call the
// process sits in, "running", or "" when it cannot be read.
std::string current_syscall(pid_t pid);

// utime + stime of /proc/PID/stat, in clock ticks; -1 when unreadable.
long cpu_ticks(pid_t pid);

}  // namespace kiv_test
