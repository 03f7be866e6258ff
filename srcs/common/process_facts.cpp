#include "process_facts.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

#include "protocol.h"

namespace drevla {

namespace {

constexpr std::uint64_t user_signal_bits =
	std::uint64_t{1} << (SIGUSR1 - 1) | std::uint64_t{1} << (SIGUSR2 - 1);

constexpr std::uint64_t question_bit = std::uint64_t{1} << (protocol::question_signal - 1);

bool has_both(std::uint64_t mask)
{
	return (mask & user_signal_bits) == user_signal_bits;
}

// "/proc/PID/name", built without the formatting functions, which are not
// safe in a handler.
struct ProcPath {
	char text[64];

	ProcPath(pid_t pid, std::string_view name)
	{
		char digits[16];
		int n = 0;
		for (auto left = static_cast<unsigned>(pid); n == 0 || left > 0; left /= 10)
			digits[n++] = static_cast<char>('0' + left % 10);
		char *at = text;
		for (char c : std::string_view("/proc/"))
			*at++ = c;
		while (n > 0)
			*at++ = digits[--n];
		*at++ = '/';
		for (std::size_t i = 0; i < name.size() && at < text + sizeof text - 1; i++)
			*at++ = name[i];
		*at = '\0';
	}
};

// Each line of the file, without its newline and cut to its first
// line_size bytes (the fields read here are short), given to take; false
// when the file cannot be opened.
template <class Take> bool for_each_line(const ProcPath &path, Take take)
{
	constexpr std::size_t line_size = 128;
	int fd = open(path.text, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char chunk[512];
	char line[line_size];
	std::size_t used = 0;
	for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
		if (n < 0 && errno != EINTR)
			break;
		for (ssize_t i = 0; i < n; i++) {
			if (chunk[i] == '\n') {
				take(std::string_view(line, used));
				used = 0;
			} else if (used < line_size) {
				line[used++] = chunk[i];
			}
		}
	}
	if (used > 0)
		take(std::string_view(line, used));
	close(fd);
	return true;
}

// What follows key and its blanks in line; false when line is not key's.
bool field(std::string_view line, std::string_view key, std::string_view &value)
{
	if (!line.starts_with(key))
		return false;
	value = line.substr(key.size());
	while (!value.empty() && (value.front() == '\t' || value.front() == ' '))
		value.remove_prefix(1);
	return true;
}

std::uint64_t hex_of(std::string_view text)
{
	std::uint64_t mask = 0;
	for (char c : text) {
		int digit = c >= '0' && c <= '9' ? c - '0'
			: c >= 'a' && c <= 'f'   ? c - 'a' + 10
			: c >= 'A' && c <= 'F'   ? c - 'A' + 10
						 : -1;
		if (digit < 0)
			break;
		mask = mask << 4 | static_cast<std::uint64_t>(digit);
	}
	return mask;
}

// The decimal number, perhaps negative, text begins with, taken off text;
// false (number unchanged) when there is none or it is past a long's range.
bool take_decimal(std::string_view &text, long &number)
{
	bool negative = text.starts_with('-');
	std::string_view rest = text.substr(negative ? 1 : 0);
	std::size_t end = std::min(rest.find_first_not_of("0123456789"), rest.size());
	std::optional<unsigned long long> value = decimal_of(rest.substr(0, end), LONG_MAX);
	if (!value)
		return false;
	number = negative ? -static_cast<long>(*value) : static_cast<long>(*value);
	text = rest.substr(end);
	return true;
}

// SigQ: "queued/limit".
void read_queue(std::string_view value, ProcessFacts &facts)
{
	long queued = 0;
	if (take_decimal(value, queued) && value.starts_with('/')) {
		value.remove_prefix(1);
		if (take_decimal(value, facts.queue_limit))
			facts.queued = queued;
	}
}

void read_status_line(std::string_view line, ProcessFacts &facts)
{
	std::string_view value;
	if (field(line, "State:", value) && !value.empty())
		facts.state = value.front();
	else if (field(line, "SigBlk:", value))
		facts.blocked = hex_of(value);
	else if (field(line, "SigCgt:", value))
		facts.caught = hex_of(value);
	else if (field(line, "SigQ:", value))
		read_queue(value, facts);
}

// The first number of /proc/PID/syscall; -1 for "running" or a file that
// cannot be read (another user's process).
long current_syscall(pid_t pid)
{
	long number = -1;
	bool first = true;
	for_each_line(ProcPath(pid, "syscall"), [&](std::string_view line) {
		if (first && !take_decimal(line, number))
			number = -1;
		first = false;
	});
	return number;
}

}  // namespace

std::optional<unsigned long long> decimal_of(std::string_view text, unsigned long long limit)
{
	unsigned long long value = 0;
	for (char c : text) {
		auto digit = static_cast<unsigned>(c - '0');
		if (c < '0' || c > '9' || digit > limit || value > (limit - digit) / 10)
			return std::nullopt;
		value = value * 10 + digit;
	}
	return text.empty() ? std::nullopt : std::optional(value);
}

ProcessFacts read_process(pid_t pid)
{
	ProcessFacts facts;
	facts.found = for_each_line(ProcPath(pid, "status"),
		[&](std::string_view line) { read_status_line(line, facts); });
	if (facts.found)
		facts.syscall = current_syscall(pid);
	return facts;
}

Receiver judge(const ProcessFacts &facts)
{
	if (!facts.found)
		return Receiver::unknown;
	if (facts.state == 'Z' || facts.state == 'X')
		return Receiver::does_not;
	if (has_both(facts.caught) || has_both(facts.blocked)
		|| facts.syscall == SYS_rt_sigtimedwait)
		return Receiver::handles;
	return Receiver::does_not;
}

bool takes_questions(const ProcessFacts &facts)
{
	return judge(facts) == Receiver::handles
		&& ((facts.caught | facts.blocked) & question_bit) != 0;
}

// The second field, the command's name, is in parentheses and may hold
// blanks and parentheses itself: the fields are counted from the last ')'.
std::optional<unsigned long long> start_time_in_stat(std::string_view stat)
{
	std::size_t close = stat.rfind(')');
	if (close == std::string_view::npos)
		return std::nullopt;
	std::string_view rest = stat.substr(close + 1);
	for (int field = 3; field <= 22; field++) {
		std::size_t at = rest.find_first_not_of(' ');
		if (at == std::string_view::npos)
			return std::nullopt;
		rest.remove_prefix(at);
		std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
		if (field == 22)
			return decimal_of(rest.substr(0, end), ULLONG_MAX);
		rest.remove_prefix(end);
	}
	return std::nullopt;
}

std::optional<unsigned long long> start_time(pid_t pid)
{
	int fd = open(ProcPath(pid, "stat").text, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return std::nullopt;
	char line[1024];  // the command's name is at most 64 bytes, each field 20
	ssize_t n = read(fd, line, sizeof line);
	int error = n < 0 ? errno : EIO;
	close(fd);
	std::optional<unsigned long long> start;
	if (n > 0)
		start = start_time_in_stat(std::string_view(line, static_cast<std::size_t>(n)));
	if (!start)
		errno = error;
	return start;
}

bool is_stopped(const ProcessFacts &facts)
{
	return facts.state == 'T' || facts.state == 't';
}

bool is_writing(const ProcessFacts &facts)
{
	return facts.syscall == SYS_write;
}

bool queue_full(const ProcessFacts &facts)
{
	return facts.queue_limit >= 0 && facts.queued >= facts.queue_limit;
}

}  // namespace drevla
