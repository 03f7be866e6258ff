#include <climits>

#include "kiv_conversion.hpp"
#include "libkiv.h"

namespace {

int text_length(const char *print, bool nul_character)
{
	return static_cast<int>(kiv_strlen(print)) + nul_character;
}

// A field that was zero-filled begins with a fill zero unless the sign move
// put a sign there or the prefix repair moved an "x" or "X" behind it.
int begins_with_fill_zero(const char *s, const char *field, bool filled)
{
	return filled && kiv::zero_fills(s) && field[0] == '0' && field[1] != 'x'
		&& field[1] != 'X';
}

void move_sign(char *field)
{
	char *sign = kiv_strchrset("+-", field);

	if (sign) {
		char c = *sign;
		*sign = '0';
		field[0] = c;
	}
}

// The "0x" in front of every p text, after the "#" prefix.
char *pointer_prefix(char *print, const char *type)
{
	if (kiv::conversion_letter(type) != 'p')
		return print;
	return kiv::prefixed("0x", print);
}

// The width stage for a text of len bytes: the field, *size set; null when the
// width cannot be honoured.
char *width_stage(char *s, char *print, int *size, const char *type, bool nul_character)
{
	int len = text_length(print, nul_character);
	kiv::Count width = kiv::width_of(s);

	*size = len;
	if (!width.given)
		return print;
	if (!width.fits || width.value < 0) {
		free(print);
		return nullptr;
	}
	char *at = kiv::width_start(s);
	*at = '\0';
	if (width.value > len) {
		print = width_flags(print, s, width.value, nul_character, type);
		*size = width.value;
	}
	*at = '1';
	return print;
}

}  // namespace

// The stages in their order: each takes the text over and returns the text
// to use from then on, or null, which ends the pipeline.  A head of
// "%" alone leaves every stage idle but the pointer prefix.
extern "C" char *kiv_flag_transform(char *s, char *print, const char *type, int *size)
{
	bool nul_character = kiv::is_nul_character(print, type);
	int len = 0;

	if (s[1] == '\0') {
		print = pointer_prefix(print, type);
		*size = print ? text_length(print, nul_character) : 0;
		return print;
	}
	print = kiv_precision(s, print, type);
	if (print)
		print = kiv_plus(s, print, type);
	if (print)
		print = kiv_sharp(s, print, type);
	if (print)
		print = pointer_prefix(print, type);
	if (print)
		len = text_length(print, nul_character);
	if (print)
		print = width_stage(s, print, size, type, nul_character);
	if (print)
		print = kiv_sharp_again(s, print, type);
	if (print)
		print = kiv_space(s, print, type, size,
			begins_with_fill_zero(s, print, *size > len));
	return print;
}

// A precision turns every "0" flag into a cancelled zero, so no later stage
// zero-fills; then it empties a lone "0", cuts a string, or widens a number.
extern "C" char *kiv_precision(char *s, char *print, const char *type)
{
	kiv::Count precision = kiv::precision_of(s);
	if (!precision.given)
		return print;
	if (!precision.fits) {
		free(print);
		return nullptr;
	}
	for (char *flag = s + 1; kiv::flag_bytes(*flag); flag++)
		if (*flag == '0')
			*flag = kiv::cancelled_zero;
	char letter = kiv::conversion_letter(type);
	if (precision.value == 0 && kiv_strcmp(print, "0") == 0 && letter != 'c') {
		print[0] = '\0';
	} else if (letter == 's') {
		int i = 0;
		while (i < precision.value && print[i])
			i++;
		print[i] = '\0';
	} else if (kiv::widened_letters(letter)) {
		return precision_int(print, precision.value);
	}
	return print;
}

// The sign is no digit: "-7" at precision 3 gives "-007".  A text that would
// pass the int range fails.
extern "C" char *precision_int(char *print, int precision)
{
	long len = static_cast<long>(kiv_strlen(print));
	long negative = print[0] == '-';
	long wide = precision + negative;
	if (wide <= len)
		return print;
	auto *widened = wide > INT_MAX ? nullptr
				       : static_cast<char *>(malloc(static_cast<size_t>(wide) + 1));
	if (widened) {
		long digits = len - negative;
		kiv_memset(widened, '0', static_cast<size_t>(wide - digits));
		kiv_memmove(widened + wide - digits, print + negative, static_cast<size_t>(digits));
		widened[wide] = '\0';
		if (negative)
			widened[0] = '-';
	}
	free(print);
	return widened;
}

// The width begins at the first byte past "%" and the flag bytes (cancelled
// zeros and the "-" of a negative "*" included).  While the field is built, s
// is cut there so that the builder sees the flag bytes only.
extern "C" char *kiv_width(char *s, char *print, int *size, const char *type)
{
	return width_stage(s, print, size, type, kiv::is_nul_character(print, type));
}

// Left-justified: text, then blanks.  Right-justified: blank or zero fill,
// then the text; with zero fill the sign of a d or i text moves to the front.
// The NUL character of a "c" text stands in the field as its last byte.
extern "C" char *width_flags(char *print, const char *s, int width, int nul_character,
	const char *type)
{
	int len = static_cast<int>(kiv_strlen(print)) + nul_character;
	char *field = kiv_strnew(static_cast<size_t>(width));

	if (field && kiv_strchr(s, '-')) {
		kiv_memmove(field, print, static_cast<size_t>(len));
		kiv_memset(field + len, ' ', static_cast<size_t>(width - len));
	} else if (field) {
		bool zero_fill = kiv_strchr(s, '0');
		kiv_memset(field, zero_fill ? '0' : ' ', static_cast<size_t>(width - len));
		kiv_memmove(field + width - len, print, static_cast<size_t>(len - nul_character));
		if (zero_fill && kiv_strchrset(type, "di"))
			move_sign(field);
	}
	free(print);
	return field;
}
