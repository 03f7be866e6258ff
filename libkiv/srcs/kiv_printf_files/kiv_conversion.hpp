// One conversion as the stages see it: its head ("%", flag bytes, width,
// precision) and its type read once into a Spec, which the stages then test
// bit by bit, and the length of its text, which each stage that changes the
// text keeps up to date.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <string_view>

#include "../kiv_text.hpp"
#include "kiv_charset.hpp"
#include "../kiv_internal.h"

namespace kiv {

// The bits of the flag bytes that mean something; "'" means nothing, and a
// cancelled zero no longer means zero fill.
namespace flag {
enum : unsigned { minus = 1, plus = 2, blank = 4, sharp = 8, zero = 16 };
}

inline unsigned flag_bit(char c)
{
	switch (c) {
	case '-':
		return flag::minus;
	case '+':
		return flag::plus;
	case ' ':
		return flag::blank;
	case '#':
		return flag::sharp;
	case '0':
		return flag::zero;
	default:
		return 0;
	}
}

// A width or precision as written: absent, or an int, or digits past the
// int range, which no call can honour.
struct Count {
	bool given = false;
	bool fits = true;
	int value = 0;
};

// The digits at p, after the "-" of a negative "*" argument if there is one;
// p moves past all of them.
inline Count read_count(const char *&p)
{
	bool negative = *p == '-';
	long limit = INT_MAX + long{negative};
	long n = 0;
	bool fits = true;

	for (p += negative; digits(*p); p++)
		if (fits && (n = n * 10 + (*p - '0')) > limit)
			fits = false;
	if (!fits)
		return {true, false, 0};
	return {true, true, static_cast<int>(negative ? -n : n)};
}

struct Spec {
	unsigned flags = 0;  // flag bits
	Count width;
	Count precision;
	char letter = '\0';  // the conversion letter, NUL when the language has none
	bool wide = false;   // an "l": the value is 64-bit
	// The bytes of the text, the NUL character of a "c" included; set by
	// the pipeline, which keeps it up to date.
	long length = 0;
};

// The head s (its "*" expanded) and the type, read once: flag bytes up to
// the width, the width up to ".", the precision after it; the type's length
// letters "h" and "l", then its conversion letter.
inline Spec read_head(const char *s, const char *type)
{
	Spec spec;

	for (s++; before_width(*s); s++)
		spec.flags |= flag_bit(*s);
	if (*s != '\0' && *s != '.')
		spec.width = read_count(s);
	if (*s == '.')
		spec.precision = read_count(++s);
	for (; *type == 'h' || *type == 'l'; type++)
		spec.wide = spec.wide || *type == 'l';
	if (supported_letters(type[0]) && type[1] == '\0')
		spec.letter = type[0];
	return spec;
}

// Every failure that an int cannot count: null, errno EOVERFLOW, the text
// released.
inline char *too_long(char *print)
{
	free(print);
	errno = EOVERFLOW;
	return nullptr;
}

// A new block: prefix, then the text, which it releases.  Not
// kiv_concat_free(kiv_strdup(prefix), print): that allocates and releases a
// copy of the prefix, measures both texts again, zero-fills a block it then
// overwrites, and would let a text pass the int range; here the length is
// known.
inline char *prefixed(Spec &spec, std::string_view prefix, char *print)
{
	auto head = static_cast<long>(prefix.size());
	if (spec.length + head > INT_MAX)
		return too_long(print);
	auto *joined = static_cast<char *>(malloc(static_cast<size_t>(head + spec.length) + 1));
	if (joined) {
		copy(joined, prefix.data(), prefix.size());
		copy_bytes(joined + head, print, static_cast<size_t>(spec.length));
		joined[head + spec.length] = '\0';
		spec.length += head;
	}
	free(print);
	return joined;
}

// Each "*" takes the next int, the width's before the precision's.  Most
// heads have none, and one pass over the head tells.
inline bool expand_stars(va_list *ap, char **s)
{
	for (const char *p = *s; *p; p++)
		if (*p == '*')
			return kiv_expand_star(va_arg(*ap, int), s) && expand_stars(ap, s);
	return true;
}

// The stages, in the order of the pipeline: each takes the text over and
// returns the text to use from then on, or null.  The exported functions of
// kiv_printf.h are adapters onto these.
//   kiv_convert.cpp
char *fetch(va_list *ap, Spec &spec);
//   kiv_flag_transform.cpp: runs every stage on a text of spec.length bytes,
//   sets *size
char *pipeline(Spec &spec, char *s, char *print, int *size);
char *precision_stage(Spec &spec, char *s, char *print);
char *widened(char *print, long *length, int precision);
char *width_stage(Spec &spec, char *print, bool *fill_zero_first);
char *field(Spec &spec, char *print, int width, bool *fill_zero_first);
//   kiv_flag_transform_bonus.cpp
char *plus(Spec &spec, char *print);
char *sharp(Spec &spec, char *print);
bool repair_prefix(const Spec &spec, char *print);
char *space(Spec &spec, char *print, bool fill_zero_first);

// The text's length as the pipeline counts it.
inline long text_length(const char *print, char letter)
{
	auto length = static_cast<long>(kiv_strlen(print));
	return length + (length == 0 && letter == 'c');
}

// The head and the type as an exported stage is given them, with the
// length of the text print.
inline Spec spec_of(const char *s, const char *type, const char *print)
{
	Spec spec = read_head(s, type);

	spec.length = text_length(print, spec.letter);
	return spec;
}

}  // namespace kiv
