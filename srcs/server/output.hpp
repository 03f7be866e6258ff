// The server's output: the pid line, the digits, and the one error line it
// can leave with.  Everything here but announce is safe in a handler.
#pragma once

namespace server {

// "server: " what ": " the system's reason on standard error, then exit 1.
[[noreturn]] void die(const char *what, int error);

// The pid line on standard output, or die.
void announce();

// One digit on standard output, or die: a stream with a hole in it is worse
// than none.
void write_digit(char digit);

}  // namespace server
