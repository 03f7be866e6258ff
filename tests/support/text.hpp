// Texts the tests build and show: the printable form of bytes, and a
// message as the bit digits a server writes for it.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kiv_test {

// bytes as GoogleTest prints a string: quoted, with escapes.
inline std::string shown(std::string_view bytes)
{
	return testing::PrintToString(std::string(bytes));
}

// The digits of each byte of text, bit bits - 1 down to bit 0.
inline std::string bit_digits(std::string_view text, int bits = 7)
{
	std::string digits;
	for (char c : text) {
		for (int bit = bits - 1; bit >= 0; bit--)
			digits += (c >> bit & 1) ? '1' : '0';
	}
	return digits;
}

}  // namespace kiv_test
