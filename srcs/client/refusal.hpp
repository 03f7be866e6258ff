// Everything the client refuses before its first signal, and the one way
// it says what went wrong: a line "client: ..." on standard error.  A
// process that does not answer the question is refused in the same words.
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

// 0 when the message may go, read into message; the exit status otherwise,
// its line written.
int refusal(const Request &request, std::string &message);

// Why process pid left the question unanswered, and what to do.
std::string silent(pid_t pid);

// The server answered a bit busy: another client holds it now.
std::string lost_turn(pid_t pid, std::string_view where);

}  // namespace client
