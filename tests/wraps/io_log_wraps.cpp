// Linked into logged_decode, decode of the tests, with -Wl,--wrap=read
// -Wl,--wrap=write: every read of standard input and every write to standard
// output is logged as "read N\n" or "write N\n" (N its result) on the
// descriptor named by KIV_IO_LOG_FD, so that a test sees which writes each
// read led to.
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <unistd.h>

extern "C" {
ssize_t __real_read(int fd, void *buffer, size_t size);
ssize_t __real_write(int fd, const void *buffer, size_t size);
ssize_t __wrap_read(int fd, void *buffer, size_t size);
ssize_t __wrap_write(int fd, const void *buffer, size_t size);
}

namespace {

void log_call(const char *what, ssize_t result)
{
	const char *fd_text = std::getenv("KIV_IO_LOG_FD");
	if (fd_text == nullptr)
		return;
	std::string line = std::string(what) + " " + std::to_string(result) + "\n";
	ssize_t ignored = __real_write(std::atoi(fd_text), line.data(), line.size());
	(void)ignored;
}

}  // namespace

ssize_t __wrap_read(int fd, void *buffer, size_t size)
{
	ssize_t result = __real_read(fd, buffer, size);
	if (fd == STDIN_FILENO)
		log_call("read", result);
	return result;
}

ssize_t __wrap_write(int fd, const void *buffer, size_t size)
{
	ssize_t result = __real_write(fd, buffer, size);
	if (fd == STDOUT_FILENO)
		log_call("write", result);
	return result;
}
