#include "message.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "drevla.h"

namespace client {

namespace {

// Everything fd holds from here to its end; false with errno when a read fails.
bool read_all(int fd, std::string &bytes)
{
	char buffer[65536];
	for (;;) {
		ssize_t n = read(fd, buffer, sizeof buffer);
		if (n == 0)
			return true;
		if (n < 0 && errno != EINTR)
			return false;
		if (n > 0)
			bytes.append(buffer, static_cast<std::size_t>(n));
	}
}

}  // namespace

Message load_message(const Request &request)
{
	if (!request.file)
		return {std::string(request.message), ""};
	std::string_view name = *request.file;
	int fd = name == "-" ? STDIN_FILENO : open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
	Message message;
	bool read = fd >= 0 && read_all(fd, message.bytes);
	int error = errno;
	if (fd >= 0 && name != "-")
		close(fd);
	if (!read)
		message = {"",
			"cannot read " + drevla::shown_name(name) + ": " + drevla::reason(error)};
	return message;
}

}  // namespace client
