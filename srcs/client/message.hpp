// The message itself: the operand as given, or every byte of a file (or of
// standard input) read whole before the first signal, so that a file that
// cannot be read sends nothing.
#pragma once

#include <string>

#include "command_line.hpp"

namespace client {

struct Message {
	std::string bytes;
	std::string error;  // why the file could not be read; empty when it was
};

Message load_message(const Request &request);

}  // namespace client
