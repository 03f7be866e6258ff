#include "proc.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace kiv_test {

namespace {

std::string path_of(pid_t pid, const char *file)
{
	return "/proc/" + std::to_string(pid) + "/" + file;
}

// The whole of /proc/PID/file, or "" when the process is not there, also
// when it vanished between the open and the last read (the read then fails
// with ESRCH): a reading cut short is none.
std::string contents(pid_t pid, const char *file)
{
	int fd = open(path_of(pid, file).c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return "";
	std::string text;
	char buffer[4096];
	ssize_t n;
	while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
		text.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
	close(fd);
	return n == 0 ? text : "";
}

std::string first_word(std::istream &in)
{
	std::string word;
	in >> word;
	return word;
}

}  // namespace

Status::Status(pid_t pid) : text_(contents(pid, "status")) {}

std::string Status::field(const std::string &name) const
{
	std::istringstream rest(line(name));
	return first_word(rest);
}

std::string Status::line(const std::string &name) const
{
	std::istringstream status(text_);
	for (std::string line; std::getline(status, line);) {
		if (line.starts_with(name + ":"))
			return line.substr(name.size() + 1);
	}
	return "";
}

unsigned long long Status::mask(const std::string &name) const
{
	std::string hex = field(name);
	char *end = nullptr;
	unsigned long long mask = std::strtoull(hex.c_str(), &end, 16);
	if (hex.empty() || *end != '\0')
		return ~0ULL;
	return mask & 0x7fffffffULL;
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
	std::istringstream file(contents(pid, "syscall"));
	return first_word(file);
}

long cpu_ticks(pid_t pid)
{
	std::string stat = contents(pid, "stat");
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
