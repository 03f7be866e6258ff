#include <climits>
#include <cstdint>

#include "kiv_conversion.hpp"
#include "../kiv_internal.h"

namespace {

constexpr const char *lower_hex = "0123456789abcdef";
constexpr const char *upper_hex = "0123456789ABCDEF";

// The digits of i in base 16, one for each four bits up to the highest set
// one, written into their block from the right; *length is its bytes.
char *hexadecimal(unsigned long i, const char *digits, long *length)
{
	auto size = static_cast<size_t>((64 - __builtin_clzl(i | 1) + 3) / 4);
	auto *block = static_cast<char *>(malloc(size + 1));

	if (!block)
		return nullptr;
	*length = static_cast<long>(size);
	block[size] = '\0';
	for (char *at = block + size; at != block; i >>= 4)
		*--at = digits[i & 15];
	return block;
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
// bytes or more, whose length no int counts, fails.  *length is its bytes.
// The string is measured by the compiler's strlen (the C library's), which
// kiv_strlen's loop becomes anyway, without the call in between.
char *string_text(const char *str, const kiv::Count &precision, long *length)
{
	if (!precision.fits)
		return kiv::too_long(nullptr);
	if (!str)
		str = "(null)";
	size_t n;
	if (precision.given)
		n = kiv::bounded_length(str,
			precision.value < 0 ? 0 : static_cast<size_t>(precision.value));
	else
		n = __builtin_strlen(str);
	if (n > INT_MAX)
		return kiv::too_long(nullptr);
	*length = static_cast<long>(n);
	return kiv::copied(str, n);
}

// The text of a conversion that takes a signed value, and of one that takes
// an unsigned one; null for a letter that takes neither.  *length is its
// bytes, the NUL character of a "c" counted.
char *signed_text(char c, long i, long *length)
{
	if (c == 'c') {
		char byte = static_cast<char>(i);
		*length = 1;
		return kiv::copied(&byte, 1);
	}
	if (kiv::signed_letters(c))
		return kiv::signed_decimal(i, length);
	return nullptr;
}

char *unsigned_text(char c, unsigned long i, long *length)
{
	switch (c) {
	case 's':
		return string_text(reinterpret_cast<const char *>(i), kiv::Count{}, length);
	case 'u':
		return kiv::decimal(i, false, length);
	case 'x':
	case 'p':
		return hexadecimal(i, lower_hex, length);
	case 'X':
		return hexadecimal(i, upper_hex, length);
	default:
		return nullptr;
	}
}

}  // namespace

// The value of the conversion and its text, whose length goes to
// spec.length.  A head without a letter of the language fetches nothing.
char *kiv::fetch(va_list *ap, Spec &spec)
{
	switch (spec.letter) {
	case 'd':
	case 'i':
	case 'c':
		return signed_text(spec.letter, spec.wide ? va_arg(*ap, long) : va_arg(*ap, int),
			&spec.length);
	case 'u':
	case 'x':
	case 'X':
		return unsigned_text(spec.letter,
			spec.wide ? va_arg(*ap, unsigned long) : va_arg(*ap, unsigned int),
			&spec.length);
	case 'p':
		return unsigned_text(spec.letter, fetch_pointer(ap), &spec.length);
	case 's':
		return string_text(va_arg(*ap, const char *), spec.precision, &spec.length);
	case '%':
		spec.length = 1;
		return kiv::copied("%", 1);
	default:
		return nullptr;
	}
}

// Every "*" first, width before precision, then the value of the conversion.
extern "C" char *kiv_convert(va_list *ap, const char *type, char **s)
{
	if (!kiv::expand_stars(ap, s))
		return nullptr;
	kiv::Spec spec = kiv::read_head(*s, type);
	return kiv::fetch(ap, spec);
}

// The text of "c" is two bytes even for the NUL character, whose text then
// reads as empty; the pipeline still counts it as one byte.
extern "C" char *conv_i(char c, long i)
{
	long length;

	return signed_text(c, i, &length);
}

extern "C" char *conv_u(char c, unsigned long i)
{
	long length;

	return unsigned_text(c, i, &length);
}
