// The server's output turned back into text, one chunk of input at a time:
// the pid line byte for byte, then one byte for every group of "0" and "1"
// digits (seven, or eight with -8), highest bit first.  decode.cpp reads
// standard input into it; the tests and the fuzz target feed it directly.
#ifndef DECODE_STREAM_HPP
#define DECODE_STREAM_HPP

#include <cstddef>

#include "protocol.h"

// Where a stream stands between two chunks.  At the end of the input,
// in_pid_line says that the pid line never ended, and digits is the number of
// bits left over.
struct decode_state {
	int bits = protocol::seven_bits;  // digits a byte, highest bit first
	bool in_pid_line = true;          // until its newline, which goes through too
	unsigned value = 0;               // the digits of the byte being built
	int digits = 0;                   // how many, 0 to bits - 1
};

// Consumes the length bytes of chunk and writes the bytes they complete to
// out, which has room for length bytes (no chunk completes more); returns how
// many it wrote.  Every byte that is neither part of the pid line nor a digit
// is ignored.
std::size_t decode_chunk(decode_state &state, const char *chunk, std::size_t length, char *out);

#endif
