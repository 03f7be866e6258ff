#include "libkiv.h"

// Only d and i carry a sign; a negative text keeps its own.
extern "C" char *kiv_plus(const char *s, char *print, const char *type)
{
	if (!kiv_strchr(s, '+') || !kiv_strchrset(type, "di") || kiv_strchr(print, '-'))
		return print;
	return kiv_concat_free(kiv_strdup("+"), print);
}

// Every conversion takes the prefix: "0x" for x, "0X" for any other letter.
extern "C" char *kiv_sharp(const char *s, char *print, const char *type)
{
	if (!kiv_strchr(s, '#'))
		return print;
	return kiv_concat_free(kiv_strdup(kiv_strchr(type, 'x') ? "0x" : "0X"), print);
}

// Zero fill went in front of the "0x" of x or X: "00x1f" becomes "0x01f".
extern "C" char *kiv_sharp_again(const char *s, char *print, const char *type)
{
	if (!kiv_strchr(s, '#') || print[0] != '0' || print[1] != '0' || !kiv_strchrset(type, "xX"))
		return print;
	char *x = kiv_strchrset("xX", print);
	if (x) {
		print[1] = *x;
		*x = '0';
	}
	return print;
}

// The blank takes the place of a fill zero, or goes in front; a
// left-justified field then gives up its last blank to keep its width.
extern "C" char *kiv_space(const char *s, char *print, const char *type, int *size, int fill_zero)
{
	if (!kiv_strchr(s, ' ') || print[0] == ' ' || !kiv_strchrset(type, "diuxX"))
		return print;
	if (print[0] == '-' || print[0] == '+')
		return print;
	if (fill_zero) {
		print[0] = ' ';
	} else {
		print = kiv_concat_free(kiv_strdup(" "), print);
		if (!print)
			return nullptr;
		++*size;
	}
	if (kiv_strchr(s, '-') && print[*size - 1] == ' ')
		--*size;
	return print;
}
