// The server's output: the pid line, the digits, and the error line.
#include "output.hpp"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "drevla.h"

namespace server {

// "server: " what ": " the system's reason, as one write.  Safe in a handler:
// strerrordesc_np reads a table, with no locale and no allocation.
[[noreturn]] void die(const char *what, int error)
{
	char line[256];
	size_t n = 0;
	const char *reason = strerrordesc_np(error);
	for (const char *part :
		{"server: ", what, ": ", reason != nullptr ? reason : "unknown error"}) {
		for (; *part != '\0' && n < sizeof line - 1; part++)
			line[n++] = *part;
	}
	line[n++] = '\n';
	ssize_t ignored = write(STDERR_FILENO, line, n);
	(void)ignored;
	_exit(drevla::exit_failure);
}

void announce()
{
	errno = 0;
	if (kiv_printf("%i\n", getpid()) < 0)
		die("cannot write the pid line", errno != 0 ? errno : EIO);
}

void write_digit(char digit)
{
	ssize_t n;
	while ((n = write(STDOUT_FILENO, &digit, 1)) < 0 && errno == EINTR) {
	}
	if (n != 1)
		die("cannot write a digit", n < 0 ? errno : EIO);
}

}  // namespace server
