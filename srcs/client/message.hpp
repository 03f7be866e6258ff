// The message itself: the operand as given, or every byte of a file (or of
// standard input) read whole before the first signal, so that a file that
// cannot be read sends nothing.  Reading says nothing: what went wrong
// comes back in the Message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "command_line.hpp"

namespace client {

// The longest message the client takes, 16 MiB: hours of signals even at
// the answered protocol's pace, and a bound on the memory a file that never
// ends can take.
inline constexpr std::size_t message_limit = std::size_t{16} << 20;

struct Message {
	enum Fault {
		none,
		unreadable,  // the file could not be opened or read, error telling why
		too_long,    // it holds more than message_limit bytes
	};
	std::string bytes;
	Fault fault = none;
	int error = 0;  // unreadable: errno (ENOMEM when memory ran out)
};

// The message of the request.  waiting is called once, with the file's name,
// when the file is a FIFO that no process has opened for writing yet: the
// read then blocks until one does.
Message read_message(const Request &request, void (*waiting)(std::string_view name));

}  // namespace client
