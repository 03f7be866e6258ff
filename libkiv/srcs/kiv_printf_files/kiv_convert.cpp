#include <cstdint>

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

}  // namespace

// Every "*" first, width before precision, then the value of the conversion.
// The letter taken from a set is the first of the set that type holds; the
// length letters "h" and "l" belong to no set but "lps", a yes-or-no test.
extern "C" char *kiv_convert(va_list *ap, const char *type, char **s)
{
	const char *letter;

	while (kiv_strchr(*s, '*'))
		if (!kiv_expand_star(va_arg(*ap, int), s))
			return nullptr;
	if ((letter = kiv_strchrset(type, "dic")) && kiv_strchr(type, 'l'))
		return conv_i(*letter, va_arg(*ap, long));
	if (letter)
		return conv_i(*letter, va_arg(*ap, int));
	if ((letter = kiv_strchrset(type, "uxXps")) && kiv_strchrset(type, "lps"))
		return conv_u(*letter, fetch_unsigned_long(ap, *letter));
	if ((letter = kiv_strchrset(type, "uxX")))
		return conv_u(*letter, va_arg(*ap, unsigned int));
	if (kiv_strchr(type, '%'))
		return kiv_strdup("%");
	return nullptr;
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
		return kiv_strdup(i ? reinterpret_cast<const char *>(i) : "(null)");
	if (c != 'u' && c != 'x' && c != 'X' && c != 'p')
		return nullptr;
	char *text = kiv_utoa(i);
	if (!text || c == 'u')
		return text;
	return kiv_convertbase_free(text, decimal, c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef");
}
