// Blocks of text that the primitives and the formatted output both make: a
// copy whose length is already known, and the decimal digits of a number.
#pragma once

#include "libkiv.h"

namespace kiv {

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

// A new block holding the n bytes at src and a terminator; null when out of
// memory.  The caller knows that none of the n bytes ends the text.
inline char *copied(const char *src, size_t n)
{
	auto *copy = static_cast<char *>(malloc(n + 1));

	if (!copy)
		return nullptr;
	for (size_t i = 0; i < n; i++)
		copy[i] = src[i];
	copy[n] = '\0';
	return copy;
}

// The digits of magnitude, behind a "-" when negative, from the right into a
// buffer (20 digits at most), then one exact block; *length is its bytes.
inline char *decimal(unsigned long magnitude, bool negative, long *length)
{
	char text[21];
	char *at = text + sizeof text;

	do
		*--at = static_cast<char>('0' + magnitude % 10);
	while ((magnitude /= 10) != 0);
	if (negative)
		*--at = '-';
	*length = text + sizeof text - at;
	return copied(at, static_cast<size_t>(*length));
}

}  // namespace kiv
