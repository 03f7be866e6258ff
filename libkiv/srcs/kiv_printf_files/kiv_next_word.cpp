/*
 * C entry points that measure or cut one piece of a format; a length past INT_MAX gives -1.
 */
#include "kiv_words.hpp"
#include "../kiv_internal.h"

extern "C" int width_precision(const char *s)
{
	size_t k = kiv::count_length(s);
	return k > INT_MAX ? -1 : static_cast<int>(k);
}

extern "C" int word_length(const char *s)
{
	// word_size counts the first byte without testing it, so an empty string is caught here.
	if (s[0] == '\0')
		return 0;
	size_t size = kiv::word_size(s);
	return size > INT_MAX ? -1 : static_cast<int>(size);
}

extern "C" char *next_word(const char **string)
{
	if (**string == '\0')
		return nullptr;
	return kiv::cut_word(string);
}
