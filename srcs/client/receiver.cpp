/*
 * Reads what /proc shows of a process into a ProcessFacts, then judges from it whether the process
 * takes the client's signals and why it may be silent. The judgements use facts already gathered,
 * so they hold for the moment of reading; why_silent() alone also reads the client's own.
 */
#include "receiver.hpp"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "protocol.h"

namespace client {

namespace {

// Signal n is bit n - 1 of the masks in /proc: with SIGUSR1 as 10 and SIGUSR2 as 12, the two bits
// make 0xa00.
constexpr std::uint64_t user_signal_bits =
	std::uint64_t{1} << (SIGUSR1 - 1) | std::uint64_t{1} << (SIGUSR2 - 1);

constexpr std::uint64_t question_bit = std::uint64_t{1} << (protocol::question_signal - 1);

bool has_both(std::uint64_t mask)
{
	return (mask & user_signal_bits) == user_signal_bits;
}

// The first number of /proc/PID/syscall; -1 for "running" or a file that
// cannot be read (another user's process).
long current_syscall(const std::string &dir)
{
	long number = -1;
	if (std::FILE *file = std::fopen((dir + "/syscall").c_str(), "r")) {
		if (std::fscanf(file, "%ld", &number) != 1)
			number = -1;
		std::fclose(file);
	}
	return number;
}

bool queue_full(const ProcessFacts &facts)
{
	return facts.queue_limit >= 0 && facts.queued >= facts.queue_limit;
}

}  // namespace

ProcessFacts read_process(pid_t pid)
{
	ProcessFacts facts;
	std::string dir = "/proc/" + std::to_string(pid);
	std::FILE *status = std::fopen((dir + "/status").c_str(), "r");
	if (status == nullptr)
		return facts;
	facts.found = true;
	unsigned long long mask = 0;
	char line[256];
	while (std::fgets(line, sizeof line, status) != nullptr) {
		std::sscanf(line, "State: %c", &facts.state);
		// Both scans share mask, so the count must be checked: after a SigBlk line, the failed
		// SigCgt scan would otherwise copy the blocked set into caught.
		if (std::sscanf(line, "SigBlk: %llx", &mask) == 1)
			facts.blocked = mask;
		if (std::sscanf(line, "SigCgt: %llx", &mask) == 1)
			facts.caught = mask;
		std::sscanf(line, "SigQ: %ld/%ld", &facts.queued, &facts.queue_limit);
	}
	std::fclose(status);
	facts.syscall = current_syscall(dir);
	return facts;
}

Receiver judge(const ProcessFacts &facts)
{
	if (!facts.found)
		return Receiver::unknown;
	if (facts.state == 'Z' || facts.state == 'X')
		return Receiver::does_not;
	// Signals may be caught by handlers or blocked to be waited for; during rt_sigtimedwait the
	// kernel lifts the awaited ones from the blocked mask, so the call itself has to count.
	if (has_both(facts.caught) || has_both(facts.blocked)
		|| facts.syscall == SYS_rt_sigtimedwait)
		return Receiver::handles;
	return Receiver::does_not;
}

bool is_stopped(const ProcessFacts &facts)
{
	return facts.state == 'T' || facts.state == 't';
}

bool takes_questions(const ProcessFacts &facts)
{
	return judge(facts) == Receiver::handles
		&& ((facts.caught | facts.blocked) & question_bit) != 0;
}

Silence silence_of(const ProcessFacts &process, const ProcessFacts &asker)
{
	// The order decides when several causes hold: a stopped process with a full queue is reported
	// as queue_full.
	if (queue_full(process))
		return Silence::queue_full;
	if (queue_full(asker))
		return Silence::own_queue_full;
	if (is_stopped(process))
		return Silence::stopped;
	if (process.syscall == SYS_write)
		return Silence::writing;
	return Silence::unknown;
}

Silence why_silent(const ProcessFacts &process)
{
	return silence_of(process, read_process(getpid()));
}

}  // namespace client
