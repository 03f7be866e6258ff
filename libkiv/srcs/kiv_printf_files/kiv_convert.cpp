#include "kiv_fetch.hpp"
#include "../kiv_internal.h"

// The new block holds the old text with the digits of nbr in place of its
// first "*"; a later "*" is copied unchanged, with the terminator.
bool kiv::expand_star(int nbr, char **string)
{
	const char *star = __builtin_strchr(*string, '*');
	if (!star)
		return true;
	long digits = 0;
	char *n = signed_decimal(nbr, &digits);
	if (!n)
		return false;
	auto head = static_cast<size_t>(star - *string);
	auto length = static_cast<size_t>(digits);
	size_t tail = __builtin_strlen(star + 1) + 1;
	auto *expanded = static_cast<char *>(malloc(head + length + tail));
	if (expanded) {
		copy(expanded, *string, head);
		copy(expanded + head, n, length);
		copy(expanded + head + length, star + 1, tail);
		free(*string);
		*string = expanded;
	}
	free(n);
	return expanded != nullptr;
}

// Every "*" first, width before precision, then the value of the conversion.
extern "C" char *kiv_convert(va_list *ap, const char *type, char **s)
{
	if (!kiv::expand_stars(ap, s))
		return nullptr;
	return kiv::fetch(ap, kiv::read_head(*s, type)).bytes;
}

// The text of "c" is two bytes even for the NUL character, whose text then
// reads as empty; the pipeline still counts it as one byte.
extern "C" char *conv_i(char c, long i)
{
	return kiv::signed_text(c, i).bytes;
}

extern "C" char *conv_u(char c, unsigned long i)
{
	return kiv::unsigned_text(c, i).bytes;
}
