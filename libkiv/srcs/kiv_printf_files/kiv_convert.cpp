#include <climits>
#include <cstdint>

#include "kiv_conversion.hpp"
#include "libkiv.h"

namespace {

constexpr const char *lower_hex = "0123456789abcdef";
constexpr const char *upper_hex = "0123456789ABCDEF";

// The digits of i in base 16 from the right, then one block.
char *hexadecimal(unsigned long i, const char *digits)
{
	char text[16];
	size_t at = sizeof text;

	do
		text[--at] = digits[i & 15];
	while ((i >>= 4) != 0);
	return kiv_strndup(text + at, sizeof text - at);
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
// bytes or more, whose length no int counts, fails.
char *string_text(const char *str, const kiv::Count &precision)
{
	if (!precision.fits)
		return kiv::too_long(nullptr);
	if (!str)
		str = "(null)";
	if (precision.given)
		return kiv_strndup(str,
			precision.value < 0 ? 0 : static_cast<size_t>(precision.value));
	size_t length = kiv_strlen(str);
	if (length > INT_MAX)
		return kiv::too_long(nullptr);
	return kiv_strndup(str, length);
}

}  // namespace

// Each "*" takes the next int, the width's before the precision's.
bool kiv::expand_stars(va_list *ap, char **s)
{
	while (kiv_strchr(*s, '*'))
		if (!kiv_expand_star(va_arg(*ap, int), s))
			return false;
	return true;
}

// The value of the conversion and its text.  A head without a letter of the
// language fetches nothing.
char *kiv::fetch(va_list *ap, const Spec &spec)
{
	switch (spec.letter) {
	case 'd':
	case 'i':
	case 'c':
		return conv_i(spec.letter, spec.wide ? va_arg(*ap, long) : va_arg(*ap, int));
	case 'u':
	case 'x':
	case 'X':
		return conv_u(spec.letter,
			spec.wide ? va_arg(*ap, unsigned long) : va_arg(*ap, unsigned int));
	case 'p':
		return conv_u(spec.letter, fetch_pointer(ap));
	case 's':
		return string_text(va_arg(*ap, const char *), spec.precision);
	case '%':
		return kiv_strdup("%");
	default:
		return nullptr;
	}
}

// Every "*" first, width before precision, then the value of the conversion.
extern "C" char *kiv_convert(va_list *ap, const char *type, char **s)
{
	if (!kiv::expand_stars(ap, s))
		return nullptr;
	return kiv::fetch(ap, kiv::read_head(*s, type));
}

// The text of "c" is two bytes even for the NUL character, whose text then
// reads as empty; the pipeline still counts it as one byte.
extern "C" char *conv_i(char c, long i)
{
	if (c == 'c') {
		auto *text = static_cast<char *>(malloc(2));
		if (text) {
			text[0] = static_cast<char>(i);
			text[1] = '\0';
		}
		return text;
	}
	if (c == 'd' || c == 'i')
		return kiv_itoa(i);
	return nullptr;
}

extern "C" char *conv_u(char c, unsigned long i)
{
	switch (c) {
	case 's':
		return string_text(reinterpret_cast<const char *>(i), kiv::Count{});
	case 'u':
		return kiv_utoa(i);
	case 'x':
	case 'p':
		return hexadecimal(i, lower_hex);
	case 'X':
		return hexadecimal(i, upper_hex);
	default:
		return nullptr;
	}
}
