// Everything the client refuses before its first signal, and the one way
// it says what went wrong: a line "client: ..." on standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "command_line.hpp"

namespace client {

// The line on standard error; status 1.
int fail(std::string_view what);

// "cannot signal process N" where: empty, or the place in the message where
// sending stopped ("at byte 2 of 3"); then the system's reason.
std::string cannot_signal(pid_t pid, std::string_view where, int error);

// " at byte 2 of 3": where in the message sending stopped.
std::string at_byte(std::size_t position, std::size_t length);

// Position (from 1) of the first byte that seven bits cannot carry, or 0.
std::size_t unsendable_byte(std::string_view message);

// 0 when the message may go; the exit status otherwise, its line written.
int refusal(const Request &request);

}  // namespace client
