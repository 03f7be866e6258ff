// What the server writes of the bits it takes: the digits (by default), or
// with --text one record a message.  The holding tells it where turns begin
// and end; everything here is safe in a handler, in fixed buffers, and the
// callers keep the handled signals blocked.
#pragma once

#include <ctime>
#include <sys/types.h>

namespace server {

// Records instead of digits, from the next turn or plain bit on.
void write_records();

// A holder's turn begins (it was granted the server): its bytes have width
// bits.  The plain record, if one is open, ends first.
void begin_turn(pid_t pid, int width);

// The holder's next bit.  Its digits are held back until its byte is whole,
// then written at once (or the byte added to its record).
void holders_bit(int digit);

// The holder's turn ends: handed back, or found gone (gone).  The digits of
// an incomplete byte are dropped; where the message was cut (inside a byte,
// or its holder gone) the digits get protocol::cut_mark, the record the
// mark of a cut.
void end_turn(bool gone);

// A bit of a plain sender: its digit written as it comes, or gathered into
// the plain record.
void plain_bit(int digit);

// The time until the plain record ends for want of bits; false when none is
// open.
bool plain_time_left(timespec &left);

// The plain record ends when its time has passed.
void end_idle_plain();

}  // namespace server
