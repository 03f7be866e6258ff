// How the server shows the messages it takes: as the digits (the default) or,
// with --text, as one record a message.  main chooses one writer at start;
// each says how it shows a bit, a whole byte and the end of a message, and
// messages.cpp, which gathers the bits and decides where a message was cut,
// tells it when.  Everything here is safe in a handler, in fixed buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "protocol.h"

namespace server {

// A record of more bytes is written in lines of this many, each but the last
// marked as continued.
inline constexpr std::size_t record_piece = 4096;

// A message under way: a holder's, or the run of bits of the plain senders,
// which name none.
struct Message {
	bool open = false;
	pid_t pid = 0;                                    // 0 for the plain run
	int width = protocol::seven_bits;                 // bits a byte
	std::uint32_t length = protocol::length_unknown;  // bytes, as its question told
	unsigned byte = 0;                                // the bits of the byte under way
	int gathered = 0;                                 // how many of them
	unsigned long long whole = 0;                     // bytes taken whole
	// The bytes of the record's line under way, for the records alone.
	unsigned char text[record_piece];
	std::size_t size = 0;

	bool plain() const { return pid == 0; }
};

// How a message ended, as messages.cpp decides it.
enum class Cut {
	none,       // whole
	cut,        // short of its end: its holder gone, or a byte left unfinished
	by_sender,  // its sender said it stopped before its end
	by_server,  // the server ended before the message did
};

class Writer {
public:
	// A bit of m, already gathered into m.byte.
	virtual void bit(const Message &m, int digit) const = 0;
	// m.byte, of m.width bits, is whole; m.whole counts the bytes before it.
	virtual void byte(Message &m) const = 0;
	// m ends, cut or whole; bits of a byte left unfinished are in m.byte.
	virtual void end(Message &m, Cut cut) const = 0;
	// Whether a pause of the plain senders ends their run (a record), or
	// their bits go on where they stopped (the digits).
	virtual bool pause_ends_plain() const = 0;

protected:
	~Writer() = default;
};

// The digits: a plain sender's as they come, a holder's a byte at a time,
// protocol::cut_mark where a message was cut.
const Writer &digits_writer();

// One line a message: "4243: Hello, world".
const Writer &records_writer();

}  // namespace server
