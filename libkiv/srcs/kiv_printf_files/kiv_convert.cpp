#include <climits>
#include <cstdint>

#include "kiv_conversion.hpp"
#include "libkiv.h"

namespace {

constexpr const char *decimal = "0123456789";

// "p" and "s" take a pointer; fetching it as a pointer keeps va_arg's types
// matched to what the caller passed.
unsigned long fetch_unsigned_long(va_list *ap, char letter)
{
	if (letter == 'p' || letter == 's')
		return reinterpret_cast<uintptr_t>(va_arg(*ap, void *));
	return va_arg(*ap, unsigned long);
}

// A copy of str, of at most limit bytes when bounded: with a precision, the
// string may be an array without a terminator, and no byte past the limit
// is read.  Null as well for a string of 2^31 bytes or more, whose length no
// int can count.
char *string_text(const char *str, long limit, bool bounded)
{
	long n = 0;

	if (!str)
		str = "(null)";
	while (n < limit && str[n])
		n++;
	if (!bounded && str[n])
		return nullptr;
	auto *text = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
	if (text) {
		kiv_memmove(text, str, static_cast<size_t>(n));
		text[n] = '\0';
	}
	return text;
}

// The text of "s" for the head s: a precision bounds what is read (a
// negative one reads nothing); one past the int range fails the call.
char *string_of(va_list *ap, const char *s)
{
	const char *str = va_arg(*ap, const char *);
	kiv::Count precision = kiv::precision_of(s);

	if (!precision.fits)
		return nullptr;
	if (!precision.given)
		return string_text(str, INT_MAX, false);
	return string_text(str, precision.value < 0 ? 0 : precision.value, true);
}

}  // namespace

// Every "*" first, width before precision, then the value of the conversion.
// A type without a letter of the language fetches nothing of its own.
extern "C" char *kiv_convert(va_list *ap, const char *type, char **s)
{
	while (kiv_strchr(*s, '*'))
		if (!kiv_expand_star(va_arg(*ap, int), s))
			return nullptr;
	char letter = kiv::conversion_letter(type);
	bool wide = kiv::is_long(type);
	switch (letter) {
	case 'd':
	case 'i':
	case 'c':
		return conv_i(letter, wide ? va_arg(*ap, long) : va_arg(*ap, int));
	case 'u':
	case 'x':
	case 'X':
		return conv_u(letter,
			wide ? va_arg(*ap, unsigned long) : va_arg(*ap, unsigned int));
	case 'p':
		return conv_u(letter, fetch_unsigned_long(ap, letter));
	case 's':
		return string_of(ap, *s);
	case '%':
		return kiv_strdup("%");
	default:
		return nullptr;
	}
}

// The text of "c" is two bytes even for the NUL character, whose text then
// reads as empty; the pipeline still counts it as one byte.
extern "C" char *conv_i(char c, long i)
{
	if (c == 'c') {
		char *text = kiv_strdup("0");
		if (text)
			text[0] = static_cast<char>(i);
		return text;
	}
	if (c == 'd' || c == 'i')
		return kiv_itoa(i);
	return nullptr;
}

// Hexadecimal text is the decimal text converted to base 16; the conversion
// cannot fail on its input, and when its allocation fails it has already
// released the decimal text.
extern "C" char *conv_u(char c, unsigned long i)
{
	if (c == 's')
		return string_text(reinterpret_cast<const char *>(i), INT_MAX, false);
	if (c != 'u' && c != 'x' && c != 'X' && c != 'p')
		return nullptr;
	char *text = kiv_utoa(i);
	if (!text || c == 'u')
		return text;
	return kiv_convertbase_free(text, decimal,
		c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef");
}
