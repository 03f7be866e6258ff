// The server's output: the pid line, the digits, and the error line.
#include "output.hpp"

#include <cerrno>

#include "drevla.h"

namespace server {

// "server: " what ": " the system's reason, as one write, the program named
// as it was started; safe in a handler.
[[noreturn]] void die(const char *what, int error)
{
	(drevla::Line() << drevla::program_name() << ": " << what << ": " << drevla::reason(error))
		.write_line(STDERR_FILENO);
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
