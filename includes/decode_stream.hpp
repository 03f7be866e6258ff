// The server's output turned back into text, one chunk of input at a time:
// the pid line byte for byte, then one byte for every seven "0" and "1"
// digits, highest bit first.  decode.cpp reads standard input into it; the
// tests and the fuzz targets feed it directly.
#ifndef DECODE_STREAM_HPP
#define DECODE_STREAM_HPP

#include <cstddef>

#include "drevla.h"

// Where a stream stands between two chunks.  At the end of the input,
// digits is the number of bits left over.
struct decode_state {
	bool in_pid_line = true;  // until its newline, which goes through too
	unsigned value = 0;       // the digits of the byte being built
	int digits = 0;           // how many, 0 to drevla::protocol_bits - 1
};

// Takes each output byte the moment it is complete; false stops the decoding.
using decode_emit = bool (*)(char byte, void *context);

// Consumes the length bytes of chunk; every byte that is neither part of the
// pid line nor a digit is ignored.  False as soon as emit returns false: the
// rest of the chunk is then left unread and the state is that of the byte
// emitted last.
bool decode_chunk(decode_state &state, const char *chunk, std::size_t length, decode_emit emit,
	void *context);

#endif
