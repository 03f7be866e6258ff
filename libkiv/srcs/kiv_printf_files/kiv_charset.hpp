// Byte sets of the format language, each built at compile time and tested in
// one step.  The NUL byte belongs to no set, so a scan stops at a terminator.
#pragma once

namespace kiv {

class CharSet {
public:
	consteval CharSet(const char *members)
	{
		for (; *members; members++) {
			auto byte = static_cast<unsigned char>(*members);
			bits_[byte >> 6] |= 1UL << (byte & 63);
		}
	}

	constexpr bool operator()(char c) const
	{
		auto byte = static_cast<unsigned char>(c);
		return c != '\0' && (bits_[byte >> 6] >> (byte & 63) & 1);
	}

private:
	unsigned long bits_[4] = {};
};

inline constexpr CharSet flag_bytes("#0- +'");
inline constexpr CharSet digits("0123456789");
inline constexpr CharSet conversion_letters("diuxXcspefgn%");
// What stands before a width in the head of a conversion: "%", the flag bytes, the "/"
// that a precision leaves for a zero flag, the "-" of a negative "*".
inline constexpr CharSet before_width("%#0- +'/");
// Everything the head of a conversion may hold: flag bytes, digits, "." and "*".
inline constexpr CharSet head_bytes("#0- +'0123456789.*");

}  // namespace kiv
