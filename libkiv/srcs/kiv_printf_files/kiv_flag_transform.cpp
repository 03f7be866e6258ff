#include <climits>

#include "kiv_conversion.hpp"
#include "libkiv.h"

namespace {

int text_length(const char *print, bool nul_character)
{
	return static_cast<int>(kiv_strlen(print)) + nul_character;
}

// What the width stage decided: the bytes of the field, and whether its first
// byte is a zero that it wrote as fill (rather than a sign it moved in front
// of the fill, or a byte of the text).  The blank takes the place of such a
// zero.
struct Field {
	int size;
	bool fill_zero_first;
};

// With zero fill, the sign of a d or i text goes in front of the zeros:
// "000-7" becomes "-0007".  Whether there was a sign to move.
bool move_sign(char *field)
{
	char *sign = kiv_strchrset("+-", field);

	if (!sign)
		return false;
	field[0] = *sign;
	*sign = '0';
	return true;
}

// width bytes holding the len bytes of the text, justified and filled as the
// flags of the head say.  The NUL character is the last byte of its text (its
// terminator), so it is copied with it.  Releases print.
char *build_field(char *print, const char *s, int width, int len, char letter, bool *sign_moved)
{
	auto *field = static_cast<char *>(malloc(static_cast<size_t>(width) + 1));
	auto fill = static_cast<size_t>(width - len);
	bool zero_fill = kiv::zero_fills(s);

	*sign_moved = false;
	if (!field) {
		free(print);
		return nullptr;
	}
	if (kiv::has_flag(s, '-')) {
		kiv_memmove(field, print, static_cast<size_t>(len));
		kiv_memset(field + len, ' ', fill);
	} else {
		kiv_memset(field, zero_fill ? '0' : ' ', fill);
		kiv_memmove(field + fill, print, static_cast<size_t>(len));
	}
	field[width] = '\0';
	*sign_moved = zero_fill && (letter == 'd' || letter == 'i') && move_sign(field);
	free(print);
	return field;
}

// The field for a text of len bytes, the larger of the width and the text;
// null when the width cannot be honoured.  The head is only read.
char *width_stage(const char *s, char *print, int len, char letter, Field *field)
{
	kiv::Count width = kiv::width_of(s);

	*field = {len, false};
	if (!width.given)
		return print;
	if (!width.fits || width.value < 0) {
		free(print);
		return nullptr;
	}
	if (width.value <= len)
		return print;
	bool sign_moved;
	print = build_field(print, s, width.value, len, letter, &sign_moved);
	*field = {width.value, kiv::zero_fills(s) && !sign_moved};
	return print;
}

// The "0x" in front of every p text, after the "#" prefix.
char *pointer_prefix(char *print, char letter)
{
	return letter == 'p' ? kiv::prefixed("0x", print) : print;
}

}  // namespace

// The stages in their order: each takes the text over and returns the text
// to use from then on, or null, which ends the pipeline.  The field they
// build, left to right, and the stage that writes each part:
//
//   <blanks> <sign or prefix> <fill zeros> <precision zeros> <text> <blanks>
//    width    plus, sharp,      width        precision               width
//             pointer
//
// The width stage writes its fill zeros in front of everything; the sign move
// inside it and then the prefix repair put the sign or the "0x" back in front
// of them.  The blank comes last, on the finished field: in place of the
// first fill zero, of the last trailing blank, or in front.  A head of "%"
// alone leaves every stage idle but the pointer prefix.
extern "C" char *kiv_flag_transform(char *s, char *print, const char *type, int *size)
{
	char letter = kiv::conversion_letter(type);
	bool nul_character = kiv::is_nul_character(print, type);
	Field field = {0, false};

	if (s[1] == '\0') {
		print = pointer_prefix(print, letter);
		*size = print ? text_length(print, nul_character) : 0;
		return print;
	}
	print = kiv_precision(s, print, type);
	if (print)
		print = kiv_plus(s, print, type);
	if (print)
		print = kiv_sharp(s, print, type);
	if (print)
		print = pointer_prefix(print, letter);
	if (print)
		print = width_stage(s, print, text_length(print, nul_character), letter, &field);
	if (print && kiv::repair_prefix(s, print, letter))
		field.fill_zero_first = false;
	*size = field.size;
	if (print)
		print = kiv_space(s, print, type, size, field.fill_zero_first);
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
// zeros and the "-" of a negative "*" included).
extern "C" char *kiv_width(char *s, char *print, int *size, const char *type)
{
	bool nul_character = kiv::is_nul_character(print, type);
	Field field;

	print = width_stage(s, print, text_length(print, nul_character),
		kiv::conversion_letter(type), &field);
	*size = field.size;
	return print;
}

// Left-justified: text, then blanks.  Right-justified: blank or zero fill,
// then the text; with zero fill the sign of a d or i text moves to the front.
extern "C" char *width_flags(char *print, const char *s, int width, int nul_character,
	const char *type)
{
	bool sign_moved;

	return build_field(print, s, width, text_length(print, nul_character),
		kiv::conversion_letter(type), &sign_moved);
}
