/*
 * Reads a process's state from its files under /proc, picking out single words and numbers. Status
 * reads its file once, so several fields asked of one object come from the same reading, while the
 * free functions read afresh each time. A process that is gone yields an empty string, a mask of
 * all ones or -1 ticks.
 */
#include "proc.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

namespace kiv_test {

namespace {

std::string path_of(pid_t pid, const char *file)
{
	return "/proc/" + std::to_string(pid) + "/" + file;
}

std::string first_word(std::istream &in)
{
	std::string word;
	in >> word;
	return word;
}

}  // namespace

Status::Status(pid_t pid)
{
	std::ifstream file(path_of(pid, "status"));
	text_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Status::field(const std::string &name) const
{
	std::istringstream status(text_);
	for (std::string line; std::getline(status, line);) {
		// The colon makes the whole name match, not just a prefix.
		if (line.starts_with(name + ":")) {
			std::istringstream rest(line.substr(name.size() + 1));
			return first_word(rest);
		}
	}
	return "";
}

unsigned long long Status::mask(const std::string &name) const
{
	std::string hex = field(name);
	if (hex.empty())
		return ~0ULL;
	// Keeps bits 0 to 30, signals 1 to 31: SIGUSR1, number 10 on x86, is 0x200. The all-ones
	// failure value therefore never equals a real mask.
	return std::stoull(hex, nullptr, 16) & 0x7fffffffULL;
}

std::string status_field(pid_t pid, const std::string &field)
{
	return Status(pid).field(field);
}

unsigned long long status_mask(pid_t pid, const std::string &field)
{
	return Status(pid).mask(field);
}

std::string current_syscall(pid_t pid)
{
	std::ifstream file(path_of(pid, "syscall"));
	return first_word(file);
}

long cpu_ticks(pid_t pid)
{
	std::ifstream file(path_of(pid, "stat"));
	std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	// After the name, which may hold anything: the state, ten fields, then
	// utime and stime.
	std::size_t at = stat.rfind(')');
	if (at == std::string::npos)
		return -1;
	std::istringstream fields(stat.substr(at + 1));
	std::string skipped;
	for (int i = 0; i < 11; i++)
		fields >> skipped;
	long utime = -1;
	long stime = -1;
	if (!(fields >> utime >> stime))
		return -1;
	return utime + stime;
}

}  // namespace kiv_test
