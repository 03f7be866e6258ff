// Ctrl-C, SIGTERM and SIGHUP: the byte under way is finished, then the
// client ends by the signal that came; a second one ends it at once.  The
// state the handlers share with the sending loop lives here, behind the
// functions below.
#pragma once

#include <cstddef>

namespace client {

namespace interrupts {

// Installs the handlers for a message of length bytes, sent with the plain
// protocol or not.  A signal ignored
// when the client started (SIGINT of a background job) stays ignored; so
// does SIGPIPE from here on, since a failed trace write must stop nothing.
// notice: null, or the text a line must begin with on standard error (a
// terminal) when the first interrupt comes in the middle of a byte, so that
// the line says at once what will happen.
void install(std::size_t length, bool plain, const char *notice);

// Around each byte: its first bit is about to leave; all its bits have gone.
void byte_begins();
void byte_done();

// The signal that asked the client to end, or 0.
int pending();

// Ends the client, between two bytes, by the pending signal: one line that
// counts the bytes sent, then the signal's default action.
[[noreturn]] void end_by(int sig);

}  // namespace interrupts

}  // namespace client
