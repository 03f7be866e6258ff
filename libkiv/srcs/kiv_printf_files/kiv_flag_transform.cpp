#include "kiv_charset.hpp"
#include "libkiv.h"

namespace {

// The empty text of a "c" conversion is the NUL character: one byte.
int nul_character(const char *print, const char *type)
{
	return print[0] == '\0' && kiv_strchr(type, 'c');
}

int text_length(const char *print, const char *type)
{
	return static_cast<int>(kiv_strlen(print)) + nul_character(print, type);
}

// Whether the width stage fills with zeros: a "0" among the flag bytes (a
// precision has turned every one into "/") and no "-", which wins over it.
bool zero_fills(const char *s)
{
	bool zero = false;

	for (s++; kiv::before_width(*s); s++) {
		if (*s == '-')
			return false;
		zero = zero || *s == '0';
	}
	return zero;
}

// A field that was zero-filled begins with a fill zero unless the sign move
// put a sign there or the prefix repair moved an "x" or "X" behind it.
int begins_with_fill_zero(const char *s, const char *field, bool filled)
{
	return filled && zero_fills(s) && field[0] == '0' && field[1] != 'x' && field[1] != 'X';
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
	if (!kiv_strchr(type, 'p'))
		return print;
	return kiv_concat_free(kiv_strdup("0x"), print);
}

}  // namespace

// The stages in their order: each takes the text over and returns the text
// to use from then on, or null, which ends the pipeline.  A head of
// "%" alone leaves every stage idle but the pointer prefix.
extern "C" char *kiv_flag_transform(char *s, char *print, const char *type, int *size)
{
	int len = 0;

	if (s[1] == '\0') {
		print = pointer_prefix(print, type);
		*size = print ? text_length(print, type) : 0;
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
		len = text_length(print, type);
	if (print)
		print = kiv_width(s, print, size, type);
	if (print)
		print = kiv_sharp_again(s, print, type);
	if (print)
		print = kiv_space(s, print, type, size, begins_with_fill_zero(s, print, *size > len));
	return print;
}

// A precision turns every "0" flag into "/", so no later stage zero-fills;
// then it empties a lone "0", cuts a string, or widens a number.
extern "C" char *kiv_precision(char *s, char *print, const char *type)
{
	const char *dot = kiv_strchr(s, '.');
	if (!dot)
		return print;
	int precision = kiv_atoi(dot + 1);
	for (char *flag = s + 1; kiv::flag_bytes(*flag); flag++)
		if (*flag == '0')
			*flag = '/';
	if (precision == 0 && kiv_strcmp(print, "0") == 0 && !kiv_strchr(type, 'c')) {
		print[0] = '\0';
	} else if (kiv_strchr(type, 's')) {
		int i = 0;
		while (i < precision && print[i])
			i++;
		print[i] = '\0';
	} else if (kiv_strchrset(type, "diouxX")) {
		return precision_int(print, precision);
	}
	return print;
}

// The sign is no digit: "-7" at precision 3 gives "-007".
extern "C" char *precision_int(char *print, int precision)
{
	long len = static_cast<long>(kiv_strlen(print));
	long negative = print[0] == '-';
	long wide = precision + negative;
	if (wide <= len)
		return print;
	auto *widened = static_cast<char *>(malloc(static_cast<size_t>(wide) + 1));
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

// The width begins at the first byte past "%" and the flag bytes ("/" and the
// "-" of a negative "*" included).  While the field is built, s is cut there
// so that the builder sees the flag bytes only; a "1" stands there afterwards.
extern "C" char *kiv_width(char *s, char *print, int *size, const char *type)
{
	int zero = nul_character(print, type);
	int len = text_length(print, type);
	char *at = s;

	while (kiv::before_width(*at))
		at++;
	*size = len;
	if (*at == '\0' || *at == '.')
		return print;
	int width = kiv_atoi(at);
	if (width < 0) {
		free(print);
		return nullptr;
	}
	*at = '\0';
	if (width > len) {
		print = width_flags(print, s, width, zero, type);
		*size = width;
	}
	*at = '1';
	return print;
}

// Left-justified: text, then blanks.  Right-justified: blank or zero fill,
// then the text; with zero fill the sign of a d or i text moves to the front.
// With zero set the text is the NUL character, which stands in the field.
extern "C" char *width_flags(char *print, const char *s, int width, int zero, const char *type)
{
	int len = static_cast<int>(kiv_strlen(print)) + zero;
	char *field = kiv_strnew(static_cast<size_t>(width));

	if (field && kiv_strchr(s, '-')) {
		kiv_memmove(field, print, static_cast<size_t>(len));
		kiv_memset(field + len, ' ', static_cast<size_t>(width - len));
	} else if (field) {
		bool zero_fill = kiv_strchr(s, '0');
		kiv_memset(field, zero_fill ? '0' : ' ', static_cast<size_t>(width - len));
		kiv_memmove(kiv_strchr(field, 0) + zero, print, static_cast<size_t>(len - zero));
		if (zero_fill && kiv_strchrset(type, "di"))
			move_sign(field);
	}
	free(print);
	return field;
}
