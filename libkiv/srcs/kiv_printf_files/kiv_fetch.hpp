// The value of one conversion fetched from the argument list and its text
// made: shared by kiv_convert and the driver, which inlines it into its pass
// over a word.
#pragma once

#include <climits>
#include <cstdint>

#include "kiv_conversion.hpp"

namespace KIV_NAMESPACE {

constexpr const char *lower_hex = "0123456789abcdef";
constexpr const char *upper_hex = "0123456789ABCDEF";

// The digits of i in base 16, one for each four bits up to the highest set
// one, written into their block from the right.
inline Text hexadecimal(unsigned long i, const char *digits)
{
	auto size = static_cast<size_t>((64 - __builtin_clzl(i | 1) + 3) / 4);
	auto *block = static_cast<char *>(malloc(size + 1));

	if (!block)
		return {};
	block[size] = '\0';
	for (char *at = block + size; at != block; i >>= 4)
		*--at = digits[i & 15];
	return {block, static_cast<long>(size)};
}

// "p" and "s" take a pointer; fetching it as a pointer keeps va_arg's types
// matched to what the caller passed.
inline unsigned long fetch_pointer(va_list *ap)
{
	return reinterpret_cast<uintptr_t>(va_arg(*ap, void *));
}

// The text of "s": a precision bounds what is read (a negative one reads
// nothing), so the string may then be an array without a terminator; one
// past the int range fails the call.  Without a precision, a string of 2^31
// bytes or more, whose length no int counts, fails.  The string is measured
// by the compiler's strlen (the C library's), which kiv_strlen's loop
// becomes anyway, without the call in between.
[[gnu::always_inline]] inline Text string_text(const char *str, const Count &precision)
{
	if (precision.overflows)
		return too_long({});
	if (!str)
		str = "(null)";
	size_t n;
	if (precision.given)
		n = bounded_length(str,
			precision.value < 0 ? 0 : static_cast<size_t>(precision.value));
	else
		n = __builtin_strlen(str);
	if (n > INT_MAX)
		return too_long({});
	return {copied(str, n), static_cast<long>(n)};
}

// The text of a conversion that takes a signed value, and of one that takes
// an unsigned one; null bytes for a letter that takes neither.  The NUL
// character of a "c" is counted.
inline Text signed_text(char c, long i)
{
	if (c == 'c') {
		char byte = static_cast<char>(i);
		return {copied(&byte, 1), 1};
	}
	if (!signed_letters(c))
		return {};
	long length = 0;
	char *digits = signed_decimal(i, &length);
	return {digits, length};
}

inline Text unsigned_text(char c, unsigned long i)
{
	long length = 0;
	char *digits;

	switch (c) {
	case 's':
		return string_text(reinterpret_cast<const char *>(i), Count{});
	case 'u':
		digits = decimal(i, false, &length);
		return {digits, length};
	case 'x':
	case 'p':
		return hexadecimal(i, lower_hex);
	case 'X':
		return hexadecimal(i, upper_hex);
	default:
		return {};
	}
}

// The value of the conversion and its text.  A head without a letter of the
// language fetches nothing.
inline Text fetch(va_list *ap, const Spec &spec)
{
	switch (spec.letter) {
	case 'd':
	case 'i':
	case 'c':
		return signed_text(spec.letter, spec.wide ? va_arg(*ap, long) : va_arg(*ap, int));
	case 'u':
	case 'x':
	case 'X':
		return unsigned_text(spec.letter,
			spec.wide ? va_arg(*ap, unsigned long) : va_arg(*ap, unsigned int));
	case 'p':
		return unsigned_text(spec.letter, fetch_pointer(ap));
	case 's':
		return string_text(va_arg(*ap, const char *), spec.precision);
	case '%':
		return {copied("%", 1), 1};
	default:
		return {};
	}
}

}  // namespace KIV_NAMESPACE
