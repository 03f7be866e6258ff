/* The words of the signal protocol between client and server: the widths of
 * a byte on the wire, the question signal, the tags and the counter of a
 * queued value, and the mark of a cut in the server's digits.
 * docs/protocol.md tells how they are used.
 */
#ifndef KIV_PROTOCOL_H
#define KIV_PROTOCOL_H

#include <bit>
#include <cstdint>
#include <cstring>
#include <signal.h>

namespace protocol {

// A byte travels as its bits 6 down to 0, highest first; with -8 or
// --eight-bit, bits 7 down to 0.  A byte of seven bits is below
// seven_bit_limit.
inline constexpr int seven_bits = 7;
inline constexpr int eight_bits = 8;
inline constexpr unsigned seven_bit_limit = 1u << seven_bits;

// The acknowledged transfer: every signal of it is queued with sigqueue(),
// its value a tag in the high byte and a counter in the low 24 bits that
// steps by one a signal.  A client asks with question_signal (its default
// action is to be ignored, so no other receiver writes a digit for it),
// tagged message_tag for a message of seven-bit bytes or
// eight_bit_question_tag for one of eight-bit bytes; the server grants it
// the transfer by answering with a SIGUSR1 of the same value, or says with a
// SIGUSR2 tagged busy_tag that another client holds it (that client's pid in
// the low bits).  Then each bit goes tagged message_tag and is answered with
// its own value, and a final question_signal tagged hand_back_tag, with the
// next counter value, hands the server back.  Signals sent with kill() carry
// no value and get no answer.
inline constexpr int question_signal = SIGURG;
inline constexpr unsigned message_tag = 0x6b000000u;             // a question, and every bit
inline constexpr unsigned hand_back_tag = 0x6c000000u;           // the end of a turn
inline constexpr unsigned busy_tag = 0x6d000000u;                // another client holds the server
inline constexpr unsigned eight_bit_question_tag = 0x6e000000u;  // a question, bytes of 8 bits
inline constexpr unsigned tag_mask = 0xff000000u;
inline constexpr unsigned counter_mask = 0x00ffffffu;

inline constexpr bool has_tag(int value, unsigned tag)
{
	return (static_cast<unsigned>(value) & tag_mask) == tag;
}

inline constexpr bool is_message_value(int value)
{
	return has_tag(value, message_tag);
}

// The tag of a question for a message of bytes of width bits.
inline constexpr unsigned question_tag(int width)
{
	return width == eight_bits ? eight_bit_question_tag : message_tag;
}

inline constexpr bool is_eight_bit_question(int value)
{
	return has_tag(value, eight_bit_question_tag);
}

inline constexpr bool is_hand_back(int value)
{
	return has_tag(value, hand_back_tag);
}

inline constexpr bool is_busy(int value)
{
	return has_tag(value, busy_tag);
}

// The counter of a value: a bit's number, or the pid of a busy answer.
inline constexpr unsigned counter_of(int value)
{
	return static_cast<unsigned>(value) & counter_mask;
}

// A value of the protocol: tag and counter, the counter taken modulo 2^24.
inline constexpr int tagged(unsigned tag, unsigned counter)
{
	return static_cast<int>(tag | (counter & counter_mask));
}

// A queued value is a sigval: the tag and counter above are its sival_int,
// the low half of its 64 bits on x86-64, and peers of earlier revisions read
// nothing else and send the upper half as zero.  So the upper half says more
// about a message at no cost to them: a question's carries the message's
// length in bytes (0: not told), a hand-back's says ended_early when the
// sender stops before its last byte (0: the message is whole).
static_assert(std::endian::native == std::endian::little && sizeof(sigval) == 8);

inline constexpr std::uint32_t length_unknown = 0;
inline constexpr std::uint32_t ended_early = 1;

inline sigval with_upper(int value, std::uint32_t upper)
{
	std::uint64_t word = std::uint64_t{upper} << 32 | static_cast<std::uint32_t>(value);
	sigval v;
	std::memcpy(&v, &word, sizeof v);
	return v;
}

inline std::uint32_t upper_of(const sigval &v)
{
	std::uint64_t word;
	std::memcpy(&word, &v, sizeof word);
	return static_cast<std::uint32_t>(word >> 32);
}

// Where the turn of a holder ends inside its message, the server drops the
// digits of its incomplete byte and writes this byte in their place, so that
// the next message begins on a byte boundary of its output.
inline constexpr char cut_mark = '\n';

}  // namespace protocol

#endif
