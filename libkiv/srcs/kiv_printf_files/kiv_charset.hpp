// Byte sets of the format language, each built at compile time and tested in
// one step.  The NUL byte belongs to no set, so a scan stops at a terminator.
#pragma once

namespace kiv {

class CharSet {
public:
	consteval CharSet(const char *members)
	{
		for (; *members; members++)
			add(*members);
	}

	// This set and one byte more.
	consteval CharSet with(char member) const
	{
		CharSet more = *this;
		more.add(member);
		return more;
	}

	constexpr bool operator()(char c) const
	{
		auto byte = static_cast<unsigned char>(c);
		return c != '\0' && (bits_[byte >> 6] >> (byte & 63) & 1);
	}

private:
	consteval void add(char member)
	{
		auto byte = static_cast<unsigned char>(member);
		bits_[byte >> 6] |= 1UL << (byte & 63);
	}

	unsigned long bits_[4] = {};
};

// The byte that a precision writes over every "0" among the flag bytes: the
// one message from the precision stage to the width stage, which must not
// zero-fill then.  It stands where a flag byte stood, so the width stage
// skips it like one.
inline constexpr char cancelled_zero = '/';

inline constexpr CharSet flag_bytes("#0- +'");
inline constexpr CharSet digits("0123456789");
// The conversion letters that end a word.  Those the language has make a
// text; the others are C's conversions that take an argument, and the word
// fails, so that no later conversion reads the wrong argument.
inline constexpr CharSet conversion_letters("diuxXcsp%efgnoFEGaACS");
inline constexpr CharSet supported_letters("diuxXcsp%");
// The letters whose text a precision widens with zeros.
inline constexpr CharSet widened_letters("diuxX");
// C's length letters that the language lacks, and C's conversion letters
// that they make a conversion taking an argument: such a word fails too.
inline constexpr CharSet c_size_lengths("jzt");
inline constexpr CharSet c_argument_letters("diouxXcspnaAeEfFgGCS");
inline constexpr CharSet c_floating_letters("aAeEfFgG");
// What stands before a width in the head of a conversion: "%", the flag bytes,
// the cancelled zero flags, the "-" of a negative "*".
inline constexpr CharSet before_width = flag_bytes.with('%').with(cancelled_zero);
// Everything the head of a conversion may hold: flag bytes, digits, "." and "*".
inline constexpr CharSet head_bytes("#0- +'0123456789.*");

}  // namespace kiv
