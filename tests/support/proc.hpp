// What /proc says of a process, as the tests read it: one reader of the
// status lines, and the fields the tests look at.  Nothing here throws: a
// process that has gone, also in the middle of a reading, reads as not
// there (quick_client, the client under test, links this file too).
#pragma once

#include <string>
#include <sys/types.h>

namespace kiv_test {

// /proc/PID/status as read at one moment, so that the fields taken from it
// agree with each other; empty when the process is not there or vanished
// while it was read.
class Status {
public:
	explicit Status(pid_t pid);

	// The first word after "name:" ("S" of "State:	S (sleeping)"), or ""
	// when the process or the line is not there.
	std::string field(const std::string &name) const;
	// All after "name:" ("1000	1000	1000	1000" of "Uid:"), or "".
	std::string line(const std::string &name) const;
	// A signal mask (SigBlk, SigIgn, SigPnd...), cut to the standard signals
	// (the C library keeps two real-time signals of its own out of reach of
	// sigaction); ~0 when it cannot be read.
	unsigned long long mask(const std::string &name) const;

private:
	std::string text_;
};

// One field or mask of a reading of its own.
std::string status_field(pid_t pid, const std::string &field);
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
