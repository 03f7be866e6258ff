#include "kiv_conversion.hpp"
#include "../kiv_internal.h"

// A negative text keeps its own sign.
kiv::Text kiv::plus(const Spec &, Text text)
{
	if (kiv_strchr(text.bytes, '-'))
		return text;
	return prefixed(text, "+");
}

// Every conversion takes the prefix: "0x" for x, "0X" for any other letter.
// The NUL character of a "c" stays the text's last byte, its terminator.
kiv::Text kiv::sharp(const Spec &spec, Text text)
{
	return prefixed(text, spec.letter == 'x' ? "0x" : "0X");
}

// Zero fill went in front of the "0x" of x or X: "00x1f" becomes "0x01f".
kiv::Text kiv::repair_prefix(const Spec &, Text text)
{
	char *print = text.bytes;

	if (print[0] != '0' || print[1] != '0')
		return text;
	char *x = print + 2;
	while (*x && *x != 'x' && *x != 'X')
		x++;
	if (!*x)
		return text;
	print[1] = *x;
	*x = '0';
	return text;
}

// The blank takes the place of a fill zero, or goes in front; a
// left-justified field then gives up its last blank to keep its width.  A
// field without fill has no blank to give up, whatever its flags.
kiv::Text kiv::space(const Spec &spec, Text text, bool fill_zero_first)
{
	char *print = text.bytes;

	if (print[0] == ' ' || print[0] == '-' || print[0] == '+')
		return text;
	if (fill_zero_first) {
		print[0] = ' ';
		return text;
	}
	bool gives_up_blank =
		(spec.flags & flag::minus) && text.length > 0 && print[text.length - 1] == ' ';
	text = prefixed(text, " ");
	if (text.bytes && gives_up_blank)
		text.length--;
	return text;
}

// The exported stages, each the same code as the pipeline's.

extern "C" char *kiv_plus(const char *s, char *print, const char *type)
{
	const kiv::Spec spec = kiv::read_head(s, type);

	if (!kiv::asks::plus(spec))
		return print;
	return kiv::plus(spec, kiv::text_of(print, spec.letter)).bytes;
}

extern "C" char *kiv_sharp(const char *s, char *print, const char *type)
{
	const kiv::Spec spec = kiv::read_head(s, type);

	if (!kiv::asks::sharp(spec))
		return print;
	return kiv::sharp(spec, kiv::text_of(print, spec.letter)).bytes;
}

extern "C" char *kiv_sharp_again(const char *s, char *print, const char *type)
{
	const kiv::Spec spec = kiv::read_head(s, type);

	if (kiv::asks::prefix_repair(spec))
		kiv::repair_prefix(spec, kiv::text_of(print, spec.letter));
	return print;
}

extern "C" char *kiv_space(const char *s, char *print, const char *type, int *size, int fill_zero)
{
	const kiv::Spec spec = kiv::read_head(s, type);

	if (!kiv::asks::blank(spec))
		return print;
	kiv::Text text = kiv::space(spec, {print, *size}, fill_zero != 0);
	if (text.bytes)
		*size = static_cast<int>(text.length);
	return text.bytes;
}
