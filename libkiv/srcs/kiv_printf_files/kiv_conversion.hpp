// One conversion as the stages see it: its head ("%", flag bytes, width,
// precision) and its type, read once into a Spec that the stages only read,
// and the text the conversion makes, handed from stage to stage as a Text.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <string_view>

#include "../kiv_text.hpp"
#include "kiv_charset.hpp"
#include "../kiv_internal.h"

namespace KIV_NAMESPACE {

// The bits of the flag bytes that mean something; "'" means nothing.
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
// int range, which no call can honour.  Absent is all zeros, so that a new
// Spec is zeros alone.
struct Count {
	bool given = false;
	bool overflows = false;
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
		return {true, true, 0};
	return {true, false, static_cast<int>(negative ? -n : n)};
}

struct Spec {
	unsigned flags = 0;      // the flag bits, as written
	bool zero_fill = false;  // a "0" that neither a precision nor a "-" cancels
	Count width;
	Count precision;
	char letter = '\0';  // the conversion letter, NUL when the language has none
	bool wide = false;   // an "l": the value is 64-bit
};

// "0" fills a field with zeros unless "-" is there too.
inline bool zero_fills(unsigned flags)
{
	return (flags & (flag::zero | flag::minus)) == flag::zero;
}

// The head s (its "*" expanded) and the type, read once: flag bytes up to
// the width, the width up to ".", the precision after it; the type's length
// letters "h" and "l", then its conversion letter.  A precision cancels the
// zero fill.  A head of "%" alone, the most frequent, is all zeros.
inline Spec read_head(const char *s, const char *type)
{
	Spec spec;

	if (*++s != '\0') {
		unsigned flags = 0;
		for (; before_width(*s); s++)
			flags |= flag_bit(*s);
		spec.flags = flags;
		spec.zero_fill = zero_fills(flags);
		if (*s != '\0' && *s != '.')
			spec.width = read_count(s);
		if (*s == '.') {
			spec.precision = read_count(++s);
			spec.zero_fill = false;
		}
	}
	for (; *type == 'h' || *type == 'l'; type++)
		spec.wide = spec.wide || *type == 'l';
	if (supported_letters(type[0]) && type[1] == '\0')
		spec.letter = type[0];
	return spec;
}

// What the head asks of each stage.  The list of stages runs a stage only
// when its head asks for it, and so does each exported stage; a stage itself
// assumes it.
namespace asks {
inline bool precision(const Spec &spec)
{
	return spec.precision.given;
}
// Only d and i carry a sign (the "+" of a p goes with its "0x").
inline bool plus(const Spec &spec)
{
	return (spec.flags & flag::plus) && signed_letters(spec.letter);
}
inline bool sharp(const Spec &spec)
{
	return spec.flags & flag::sharp;
}
inline bool pointer_prefix(const Spec &spec)
{
	return spec.letter == 'p';
}
inline bool width(const Spec &spec)
{
	return spec.width.given;
}
inline bool prefix_repair(const Spec &spec)
{
	return (spec.flags & flag::sharp) && hex_letters(spec.letter);
}
inline bool blank(const Spec &spec)
{
	return (spec.flags & flag::blank) && number_letters(spec.letter);
}
// None of the stages can have anything to do: no flag that one serves, no
// width, no precision, no p.  A "+" or " " that its letter ignores still
// runs the list, which then runs none of them; the test stays a few loads.
inline bool nothing(const Spec &spec)
{
	return !((spec.flags & (flag::plus | flag::blank | flag::sharp)) || spec.width.given
		|| spec.precision.given || spec.letter == 'p');
}
}  // namespace asks

// The text of one conversion: its heap block and its bytes, the NUL
// character of a "c" counted (the block then reads as one byte shorter).  A
// stage that fails hands on null bytes, the length as it was.
struct Text {
	char *bytes;
	long length;
};

// A stage that fails: the block released.
inline Text failed(Text text)
{
	free(text.bytes);
	return {nullptr, text.length};
}

// Every failure that an int cannot count: errno EOVERFLOW.
inline Text too_long(Text text)
{
	Text lost = failed(text);

	errno = EOVERFLOW;
	return lost;
}

// A new block: prefix, then the text, which it releases.  Not
// kiv_concat_free(kiv_strdup(prefix), print): that allocates and releases a
// copy of the prefix, measures both texts again, zero-fills a block it then
// overwrites, and would let a text pass the int range; here the length is
// known.
inline Text prefixed(Text text, std::string_view prefix)
{
	auto head = static_cast<long>(prefix.size());
	long length = head + text.length;
	if (length > INT_MAX)
		return too_long(text);
	auto *joined = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
	if (!joined)
		return failed(text);
	copy(joined, prefix.data(), prefix.size());
	copy_bytes(joined + head, text.bytes, static_cast<size_t>(text.length));
	joined[length] = '\0';
	free(text.bytes);
	return {joined, length};
}

// The text print as an exported stage is given it: its length the bytes
// before its terminator, or 1 for the empty text of a "c", the NUL character.
inline Text text_of(char *print, char letter)
{
	auto length = static_cast<long>(kiv_strlen(print));

	return {print, length + (length == 0 && letter == 'c')};
}

// What one file of the engine calls in another, in the order a conversion
// meets it; each stage takes the text over and returns the text to use from
// then on.  The exported functions of kiv_printf.h are adapters onto these.
//   kiv_convert.cpp: a "*" expanded (the value is fetched and its text
//   made by kiv_fetch.hpp)
bool expand_star(int nbr, char **string);
//   kiv_flag_transform.cpp: every stage the head asks for, in their order
//   (the precision and width stages are that file's own)
Text stages(const Spec &spec, char *s, Text text);
//   kiv_flag_transform_bonus.cpp
Text plus(const Spec &spec, Text text);
Text sharp(const Spec &spec, Text text);
Text repair_prefix(const Spec &spec, Text text);
Text space(const Spec &spec, Text text, bool fill_zero_first);

// The stages, unless the head asks for none of them: tested here, inline,
// so that such a conversion pays for neither the call nor the frame of the
// stages.
inline Text pipeline(const Spec &spec, char *s, Text text)
{
	return asks::nothing(spec) ? text : stages(spec, s, text);
}

// Each "*" takes the next int, the width's before the precision's.  Most
// heads have none, and one pass over the head tells.
inline bool expand_stars(va_list *ap, char **s)
{
	for (const char *p = *s; *p; p++)
		if (*p == '*')
			return expand_star(va_arg(*ap, int), s) && expand_stars(ap, s);
	return true;
}

}  // namespace KIV_NAMESPACE
