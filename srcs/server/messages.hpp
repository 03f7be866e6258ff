// The messages the server takes: a holder's, and the run of the plain
// senders' bits, gathered a byte at a time and shown by the writer main
// chose.  The holding tells it where turns begin and end; this is where the
// cut of a message is decided.  Everything here is safe in a handler, and
// the callers keep the handled signals blocked.
#pragma once

#include <cstdint>
#include <ctime>
#include <sys/types.h>

#include "writer.hpp"

namespace server {

// How a message's end came.
enum class End {
	finished,   // a hand-back, or for the plain run a pause or a grant
	early,      // a hand-back that says its sender stopped before its end
	gone,       // its holder exited without handing back
	by_server,  // the server ends
};

// The writer that shows every message; before the first signal.
void show_with(const Writer &writer);

// A holder's turn begins (it was granted the server): its bytes have width
// bits, and it told length bytes (protocol::length_unknown: not told).  The
// plain run, if one is open, ends first.
void begin_turn(pid_t pid, int width, std::uint32_t length);

// The holder's next bit.
void holders_bit(int digit);

// The holder's turn ends as end says.
void end_turn(End end);

// A bit of a plain sender.
void plain_bit(int digit);

// The time until the plain run ends for want of bits; false when none is
// open or the writer does not end it so.
bool plain_time_left(timespec &left);

// The plain run ends when its time has passed.
void end_idle_plain();

// The server ends: every message open ends as by_server says.
void end_messages();

}  // namespace server
