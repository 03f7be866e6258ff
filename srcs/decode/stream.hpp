// The server's output turned back into text, one chunk of input at a time:
// the pid line byte for byte, then one byte for every group of "0" and "1"
// digits (seven, or eight with -8), highest bit first.  After the pid line a
// newline is the server's cut mark: a message was cut there, and the digits
// of a byte it cut are dropped.  main.cpp reads the input into it; the tests
// and the fuzz target feed it directly.
#pragma once

#include <cstddef>
#include <optional>

#include "protocol.h"

namespace decode {

// Where a stream stands between two chunks.  At the end of the input,
// in_pid_line says that the pid line never ended, and digits is the number of
// bits left over.
struct State {
	int bits = protocol::seven_bits;  // digits a byte, highest bit first
	bool in_pid_line = true;          // until its newline, which goes through too
	unsigned value = 0;               // the digits of the byte being built
	int digits = 0;                   // how many, 0 to bits - 1
};

// What one call of decode_chunk did.
struct Step {
	std::size_t read = 0;    // bytes of the chunk consumed
	std::size_t made = 0;    // bytes written to out
	std::optional<int> cut;  // at a cut mark: the digits dropped, 0 on a byte boundary
};

// Consumes the bytes of chunk up to its end or up to and including its first
// cut mark, and writes the bytes they complete to out, which has room for
// length bytes (no chunk completes more).  Every byte that is neither part of
// the pid line, a digit nor a cut mark is ignored.
Step decode_chunk(State &state, const char *chunk, std::size_t length, char *out);

}  // namespace decode
