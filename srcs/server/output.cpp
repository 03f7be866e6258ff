// The server's output: the pid line, the digits and records, the error line.
#include "libkiv.h"
#include "output.hpp"

#include <cerrno>
#include <cstddef>

#include "drevla.h"
#include "ending.hpp"
#include "name.hpp"

namespace server {

// "server: " what ": " the system's reason, as one write, the program named
// as it was started; safe in a handler.
[[noreturn]] void die(const char *what, int error)
{
	(drevla::Line() << drevla::program_name() << ": " << what << ": " << drevla::reason(error))
		.write_line(STDERR_FILENO);
	withdraw_name();
	_exit(drevla::exit_failure);
}

void announce(const char *program, const char *published)
{
	errno = 0;
	int n = !isatty(STDOUT_FILENO) ? kiv_printf("%i\n", getpid())
		: published != nullptr
		? kiv_printf("%s %i (%s): waiting for messages\n", program, getpid(), published)
		: kiv_printf("%s %i: waiting for messages\n", program, getpid());
	if (n < 0)
		die("cannot write the pid line", errno != 0 ? errno : EIO);
}

void write_out(std::string_view text, const char *what)
{
	while (!text.empty()) {
		ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
		if (n > 0)
			text.remove_prefix(static_cast<std::size_t>(n));
		else if (n == 0 || errno != EINTR)
			die(what, n == 0 ? EIO : errno);
		if (!text.empty())
			end_if_interrupted();
	}
}

}  // namespace server
