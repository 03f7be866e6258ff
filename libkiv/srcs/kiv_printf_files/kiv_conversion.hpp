// The facts of one conversion that several stages ask, each answered here
// and nowhere else: which flags the head holds, its width and precision, the
// conversion letter of the type, whether the text is the NUL character.
#pragma once

#include <climits>

#include "kiv_charset.hpp"
#include "libkiv.h"

namespace kiv {

// Whether flag is among the flag bytes of the head s, which follow its "%".
// They include the cancelled zeros and the "-" of a negative "*" width, and
// never a byte of the width or the precision.
inline bool has_flag(const char *s, char flag)
{
	for (s++; before_width(*s); s++)
		if (*s == flag)
			return true;
	return false;
}

// A right-justified field is zero-filled when the head asks for it: "-"
// wins over "0".
inline bool zero_fills(const char *s)
{
	return has_flag(s, '0') && !has_flag(s, '-');
}

// A width or precision as written: absent, or an int, or digits past the
// int range, which no call can honour.
struct Count {
	bool given = false;
	bool fits = true;
	int value = 0;
};

// The digits at p, after the "-" of a negative "*" argument if there is one.
inline Count read_count(const char *p)
{
	bool negative = *p == '-';
	long limit = INT_MAX + long{negative};
	long n = 0;

	for (p += negative; digits(*p); p++)
		if ((n = n * 10 + (*p - '0')) > limit)
			return {true, false, 0};
	return {true, true, static_cast<int>(negative ? -n : n)};
}

// The first byte of the head s past "%" and its flag bytes: where a width
// begins, if the head has one.
inline const char *width_start(const char *s)
{
	while (before_width(*s))
		s++;
	return s;
}

inline Count width_of(const char *s)
{
	const char *at = width_start(s);
	return *at == '\0' || *at == '.' ? Count{} : read_count(at);
}

inline Count precision_of(const char *s)
{
	const char *dot = kiv_strchr(s, '.');
	return dot ? read_count(dot + 1) : Count{};
}

// The conversion letter of a type (length letters "h" and "l", then the
// letter), or NUL when the type holds no letter that the language converts.
inline char conversion_letter(const char *type)
{
	while (*type == 'h' || *type == 'l')
		type++;
	return supported_letters(type[0]) && type[1] == '\0' ? type[0] : '\0';
}

inline bool is_long(const char *type)
{
	return kiv_strchr(type, 'l') != nullptr;
}

// The empty text of a "c" conversion is the NUL character: one byte.
inline bool is_nul_character(const char *print, const char *type)
{
	return print[0] == '\0' && conversion_letter(type) == 'c';
}

// A new block: prefix, then the text, which it releases.  Null when out of
// memory, or when the text would pass the int range that counts its bytes.
inline char *prefixed(const char *prefix, char *print)
{
	size_t head = kiv_strlen(prefix);
	size_t len = kiv_strlen(print);
	auto *joined = len + head > INT_MAX ? nullptr : static_cast<char *>(malloc(head + len + 1));

	if (joined) {
		kiv_memmove(joined, prefix, head);
		kiv_memmove(joined + head, print, len + 1);
	}
	free(print);
	return joined;
}

// The prefix repair, kiv_sharp_again's work: whether it moved the prefix of
// x or X in front of the fill zeros, which then no longer begin the field.
bool repair_prefix(const char *s, char *print, char letter);

}  // namespace kiv
