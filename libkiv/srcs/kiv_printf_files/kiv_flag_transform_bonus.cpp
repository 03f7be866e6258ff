#include "kiv_conversion.hpp"
#include "../kiv_internal.h"

// Only d and i carry a sign; a negative text keeps its own.
char *kiv::plus(Spec &spec, char *print)
{
	if (!(spec.flags & flag::plus) || !signed_letters(spec.letter) || kiv_strchr(print, '-'))
		return print;
	return prefixed(spec, "+", print);
}

// Every conversion takes the prefix: "0x" for x, "0X" for any other letter.
// The NUL character of a "c" stays the text's last byte, its terminator.
char *kiv::sharp(Spec &spec, char *print)
{
	if (!(spec.flags & flag::sharp))
		return print;
	return prefixed(spec, spec.letter == 'x' ? "0x" : "0X", print);
}

// Zero fill went in front of the "0x" of x or X: "00x1f" becomes "0x01f".
// Whether the prefix moved.
bool kiv::repair_prefix(const Spec &spec, char *print)
{
	if ((spec.letter != 'x' && spec.letter != 'X') || print[0] != '0' || print[1] != '0'
		|| !(spec.flags & flag::sharp))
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

// The blank takes the place of a fill zero, or goes in front; a
// left-justified field then gives up its last blank to keep its width.  A
// field without fill has no blank to give up, whatever its flags.
char *kiv::space(Spec &spec, char *print, bool fill_zero_first)
{
	if (!(spec.flags & flag::blank) || print[0] == ' ' || !number_letters(spec.letter))
		return print;
	if (print[0] == '-' || print[0] == '+')
		return print;
	if (fill_zero_first) {
		print[0] = ' ';
		return print;
	}
	bool gives_up_blank =
		(spec.flags & flag::minus) && spec.length > 0 && print[spec.length - 1] == ' ';
	print = prefixed(spec, " ", print);
	if (print && gives_up_blank)
		spec.length--;
	return print;
}

// The exported stages, each the same code as the pipeline's.

extern "C" char *kiv_plus(const char *s, char *print, const char *type)
{
	kiv::Spec spec = kiv::spec_of(s, type, print);

	return kiv::plus(spec, print);
}

extern "C" char *kiv_sharp(const char *s, char *print, const char *type)
{
	kiv::Spec spec = kiv::spec_of(s, type, print);

	return kiv::sharp(spec, print);
}

extern "C" char *kiv_sharp_again(const char *s, char *print, const char *type)
{
	kiv::repair_prefix(kiv::read_head(s, type), print);
	return print;
}

extern "C" char *kiv_space(const char *s, char *print, const char *type, int *size, int fill_zero)
{
	kiv::Spec spec = kiv::read_head(s, type);

	spec.length = *size;
	print = kiv::space(spec, print, fill_zero);
	if (print)
		*size = static_cast<int>(spec.length);
	return print;
}
