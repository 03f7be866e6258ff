#include "libkiv.h"

// The terminator is examined too, so kiv_strchr(s, 0) finds it, and c is
// compared unchanged against each byte taken as a signed char: 200 never
// matches the byte 0xC8, -56 does.
extern "C" char *kiv_strchr(const char *s, int c)
{
	for (;; s++) {
		if (static_cast<signed char>(*s) == c)
			return const_cast<char *>(s);
		if (*s == '\0')
			return nullptr;
	}
}
