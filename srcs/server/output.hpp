// The server's output: the pid line, what it writes of the bits, and the one
// error line it can leave with.  Everything here but announce is safe in a
// handler.
#pragma once

#include <string_view>

namespace server {

// "server: " what ": " the system's reason on standard error, then exit 1,
// the server's name withdrawn.
[[noreturn]] void die(const char *what, int error);

// The pid line on standard output, or die: the bare pid, or on a terminal
// the program's name, its pid and the name it was published under, if any:
// "server 4242 (inbox): waiting for messages".
void announce(const char *program, const char *published);

// text on standard output, all of it, or die saying what could not be
// written: a stream with a hole in it is worse than none.  A write that an
// ending signal interrupts, waiting for room, ends the server by it.
void write_out(std::string_view text, const char *what);

}  // namespace server
