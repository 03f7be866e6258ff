// Blocks of text that the primitives and the formatted output both make: a
// copy whose length is already known, and the decimal digits of a number.
#pragma once

#include "kiv_namespace.hpp"
#include "libkiv.h"

namespace KIV_NAMESPACE {

// The bytes of src before its terminator or its n-th byte, whichever comes
// first; no byte past the n-th is read, so src may be an array without a
// terminator.  Four bytes at a time while four are left before the n-th and
// none of them ends the string, then byte by byte.
inline size_t bounded_length(const char *src, size_t n)
{
	size_t len = 0;

	while (n - len >= 4 && src[len] && src[len + 1] && src[len + 2] && src[len + 3])
		len += 4;
	while (len < n && src[len])
		len++;
	return len;
}

// n bytes from src to dst, which do not overlap.  Most copies of the
// formatted output are of a few bytes, for which a call costs more than the
// copy: up to 64 bytes are two moves of a fixed size that meet or overlap in
// the middle (the first and the last 1, 4, 8, 16 or 32 bytes, and the middle
// one of three), each one or two instructions; more are the C library's
// memcpy.  The
// shortest are the most frequent (types, literal words of a byte or two,
// "%" and a letter), so they are tested first.
inline void copy(char *dst, const char *src, size_t n)
{
	if (n < 4) {
		if (n > 0) {
			dst[0] = src[0];
			dst[n / 2] = src[n / 2];
			dst[n - 1] = src[n - 1];
		}
	} else if (n < 8) {
		__builtin_memcpy(dst, src, 4);
		__builtin_memcpy(dst + n - 4, src + n - 4, 4);
	} else if (n <= 16) {
		__builtin_memcpy(dst, src, 8);
		__builtin_memcpy(dst + n - 8, src + n - 8, 8);
	} else if (n <= 32) {
		__builtin_memcpy(dst, src, 16);
		__builtin_memcpy(dst + n - 16, src + n - 16, 16);
	} else if (n <= 64) {
		__builtin_memcpy(dst, src, 32);
		__builtin_memcpy(dst + n - 32, src + n - 32, 32);
	} else {
		__builtin_memcpy(dst, src, n);
	}
}

// n bytes from src to dst, which do not overlap, one at a time: for a text
// that the engine has just written a byte or two at a time (digits, fill,
// a moved sign).  Wider loads of bytes just stored must wait until the
// stores are done, as the processor cannot forward narrow stores to a wide
// load, which costs more than the loop.
inline void copy_bytes(char *dst, const char *src, size_t n)
{
	for (size_t i = 0; i < n; i++)
		dst[i] = src[i];
}

// n copies of the byte c at dst.
inline void fill(char *dst, char c, size_t n)
{
	for (size_t i = 0; i < n; i++)
		dst[i] = c;
}

// A new block holding the n bytes at src and a terminator; null when out of
// memory.  The caller knows that none of the n bytes ends the text.
inline char *copied(const char *src, size_t n)
{
	auto *block = static_cast<char *>(malloc(n + 1));

	if (!block)
		return nullptr;
	copy(block, src, n);
	block[n] = '\0';
	return block;
}

// "00" to "99", two digits at each even index, built at compile time.
struct DigitPairs {
	char text[200];
	consteval DigitPairs() : text{}
	{
		for (int i = 0; i < 100; i++) {
			text[2 * i] = static_cast<char>('0' + i / 10);
			text[2 * i + 1] = static_cast<char>('0' + i % 10);
		}
	}
};
constexpr DigitPairs digit_pairs;

// The decimal digits of m: one division for two of them.
inline size_t digit_count(unsigned long m)
{
	size_t count = 1;

	for (; m >= 100; m /= 100)
		count += 2;
	return count + (m >= 10);
}

// The digits of magnitude, behind a "-" when negative, in a new block of
// exactly their bytes (*length), written into it from the right, two at a
// time.
inline char *decimal(unsigned long magnitude, bool negative, long *length)
{
	size_t size = negative + digit_count(magnitude);
	auto *block = static_cast<char *>(malloc(size + 1));

	if (!block)
		return nullptr;
	*length = static_cast<long>(size);
	char *at = block + size;
	*at = '\0';
	for (; magnitude >= 100; magnitude /= 100) {
		at -= 2;
		copy(at, digit_pairs.text + 2 * (magnitude % 100), 2);
	}
	if (magnitude >= 10)
		copy(at - 2, digit_pairs.text + 2 * magnitude, 2);
	else
		at[-1] = static_cast<char>('0' + magnitude);
	if (negative)
		block[0] = '-';
	return block;
}

// The digits of n, behind a "-" when it is negative; the magnitude is
// negated as unsigned, so LONG_MIN converts.
inline char *signed_decimal(long n, long *length)
{
	auto magnitude = static_cast<unsigned long>(n);

	return decimal(n < 0 ? 0 - magnitude : magnitude, n < 0, length);
}

}  // namespace KIV_NAMESPACE
