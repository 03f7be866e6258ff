#include "kiv_conversion.hpp"
#include "libkiv.h"

namespace {

// The letters the blank applies to.
constexpr kiv::CharSet blank_letters("diuxX");

}  // namespace

// Only d and i carry a sign; a negative text keeps its own.
extern "C" char *kiv_plus(const char *s, char *print, const char *type)
{
	char letter = kiv::conversion_letter(type);

	if (!kiv::has_flag(s, '+') || (letter != 'd' && letter != 'i') || kiv_strchr(print, '-'))
		return print;
	return kiv::prefixed("+", print);
}

// Every conversion takes the prefix: "0x" for x, "0X" for any other letter.
// The NUL character of a "c" stays the text's last byte, its terminator.
extern "C" char *kiv_sharp(const char *s, char *print, const char *type)
{
	if (!kiv::has_flag(s, '#'))
		return print;
	return kiv::prefixed(kiv::conversion_letter(type) == 'x' ? "0x" : "0X", print);
}

// Zero fill went in front of the "0x" of x or X: "00x1f" becomes "0x01f".
// Whether the prefix moved.
bool kiv::repair_prefix(const char *s, char *print, char letter)
{
	if ((letter != 'x' && letter != 'X') || print[0] != '0' || print[1] != '0'
		|| !has_flag(s, '#'))
		return false;
	char *x = print + 2;
	while (*x && *x != 'x' && *x != 'X')
		x++;
	if (!*x)
		return false;
	print[1] = *x;
	*x = '0';
	return true;
}

extern "C" char *kiv_sharp_again(const char *s, char *print, const char *type)
{
	kiv::repair_prefix(s, print, kiv::conversion_letter(type));
	return print;
}

// The blank takes the place of a fill zero, or goes in front; a
// left-justified field then gives up its last blank to keep its width.  A
// field without fill has no blank to give up, whatever its flags.
extern "C" char *kiv_space(const char *s, char *print, const char *type, int *size, int fill_zero)
{
	if (!kiv::has_flag(s, ' ') || print[0] == ' '
		|| !blank_letters(kiv::conversion_letter(type)))
		return print;
	if (print[0] == '-' || print[0] == '+')
		return print;
	if (fill_zero) {
		print[0] = ' ';
		return print;
	}
	bool gives_up_blank = kiv::has_flag(s, '-') && *size > 0 && print[*size - 1] == ' ';
	print = kiv::prefixed(" ", print);
	if (print && !gives_up_blank)
		++*size;
	return print;
}
