#include "message.hpp"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace client {

namespace {

// Until fd has something to read, or its writers are gone.
void await_input(int fd)
{
	pollfd p = {fd, POLLIN, 0};
	while (poll(&p, 1, -1) < 0 && errno == EINTR) {
	}
}

// Everything fd holds from here to its end, up to one byte past the limit.
// A named file is opened without blocking: for a named FIFO, a first read
// of nothing then means that no writer has come yet (a writer that came and
// went shows as a hang-up to the poll that follows).  Standard input was
// opened by the shell, which waited for the writer.
Message read_all(int fd, bool fifo, std::string_view name, void (*waiting)(std::string_view))
{
	Message message;
	bool waited = false;
	char buffer[65536];
	while (message.bytes.size() <= message_limit) {
		ssize_t n = read(fd, buffer, sizeof buffer);
		if (n > 0) {
			message.bytes.append(buffer, static_cast<std::size_t>(n));
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno != EAGAIN)
			return {"", Message::unreadable, errno};
		if (n == 0) {
			if (!fifo || waited || !message.bytes.empty())
				return message;
			waiting(name);
		}
		await_input(fd);
		waited = true;
	}
	return {"", Message::too_long, 0};
}

// A regular file's size tells at once whether it is too long.
Message read_file(int fd, std::string_view name, void (*waiting)(std::string_view))
{
	struct stat st {};
	if (fstat(fd, &st) != 0)
		return {"", Message::unreadable, errno};
	if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > message_limit)
		return {"", Message::too_long, 0};
	try {
		bool fifo = S_ISFIFO(st.st_mode) && fd != STDIN_FILENO;
		return read_all(fd, fifo, name, waiting);
	} catch (const std::bad_alloc &) {
		return {"", Message::unreadable, ENOMEM};
	}
}

}  // namespace

Message read_message(const Request &request, void (*waiting)(std::string_view name))
{
	if (!request.file)
		return {std::string(request.message)};
	std::string_view name = *request.file;
	if (name == "-")
		return read_file(STDIN_FILENO, name, waiting);
	int fd = open(std::string(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return {"", Message::unreadable, errno};
	Message message = read_file(fd, name, waiting);
	close(fd);
	return message;
}

}  // namespace client
