#include <climits>
#include <cstdint>

#include "kiv_conversion.hpp"
#include "../kiv_internal.h"

namespace {

constexpr const char *lower_hex = "0123456789abcdef";
constexpr const char *upper_hex = "0123456789ABCDEF";

// The digits of i in base 16, one for each four bits up to the highest set
// one, written into their block from the right.
kiv::Text hexadecimal(unsigned long i, const char *digits)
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
unsigned long fetch_pointer(va_list *ap)
{
	return reinterpret_cast<uintptr_t>(va_arg(*ap, void *));
}

// The text of "s": a precision bounds what is read (a negative one reads
// nothing), so the string may then be an array without a terminator; one
// past the int range fails the call.  Without a precision, a string of 2^31
// bytes or more, whose length no int counts, fails.  The string is measured
// by the compiler's strlen (the C library's), which kiv_strlen's loop
// becomes anyway, without the call in between.
kiv::Text string_text(const char *str, const kiv::Count &precision)
{
	if (!precision.fits)
		return kiv::too_long({});
	if (!str)
		str = "(null)";
	size_t n;
	if (precision.given)
		n = kiv::bounded_length(str,
			precision.value < 0 ? 0 : static_cast<size_t>(precision.value));
	else
		n = __builtin_strlen(str);
	if (n > INT_MAX)
		return kiv::too_long({});
	return {kiv::copied(str, n), static_cast<long>(n)};
}

// The text of a conversion that takes a signed value, and of one that takes
// an unsigned one; null bytes for a letter that takes neither.  The NUL
// character of a "c" is counted.
kiv::Text signed_text(char c, long i)
{
	if (c == 'c') {
		char byte = static_cast<char>(i);
		return {kiv::copied(&byte, 1), 1};
	}
	if (!kiv::signed_letters(c))
		return {};
	long length = 0;
	char *digits = kiv::signed_decimal(i, &length);
	return {digits, length};
}

kiv::Text unsigned_text(char c, unsigned long i)
{
	long length = 0;
	char *digits;

	switch (c) {
	case 's':
		return string_text(reinterpret_cast<const char *>(i), kiv::Count{});
	case 'u':
		digits = kiv::decimal(i, false, &length);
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

}  // namespace

// The new block holds the old text with the digits of nbr in place of its
// first "*"; a later "*" is copied unchanged.
bool kiv::expand_star(int nbr, char **string)
{
	const char *star = kiv_strchr(*string, '*');
	if (!star)
		return true;
	char *n = kiv_itoa(nbr);
	if (!n)
		return false;
	size_t head = static_cast<size_t>(star - *string);
	size_t nlen = kiv_strlen(n);
	size_t tail = kiv_strlen(star + 1);
	auto *expanded = static_cast<char *>(kiv_memalloc(head + nlen + tail + 1));
	if (expanded) {
		kiv_memmove(expanded, *string, head);
		kiv_memmove(expanded + head, n, nlen);
		kiv_memmove(expanded + head + nlen, star + 1, tail);
		free(*string);
		*string = expanded;
	}
	free(n);
	return expanded != nullptr;
}

// The value of the conversion and its text.  A head without a letter of the
// language fetches nothing.
kiv::Text kiv::fetch(va_list *ap, const Spec &spec)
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
		return {kiv::copied("%", 1), 1};
	default:
		return {};
	}
}

// Every "*" first, width before precision, then the value of the conversion.
extern "C" char *kiv_convert(va_list *ap, const char *type, char **s)
{
	if (!kiv::expand_stars(ap, s))
		return nullptr;
	return kiv::fetch(ap, kiv::read_head(*s, type)).bytes;
}

// The text of "c" is two bytes even for the NUL character, whose text then
// reads as empty; the pipeline still counts it as one byte.
extern "C" char *conv_i(char c, long i)
{
	return signed_text(c, i).bytes;
}

extern "C" char *conv_u(char c, unsigned long i)
{
	return unsigned_text(c, i).bytes;
}
