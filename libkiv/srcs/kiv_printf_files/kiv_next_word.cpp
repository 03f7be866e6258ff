#include "kiv_charset.hpp"
#include "libkiv.h"

extern "C" int width_precision(const char *s)
{
	int k = s[0] == '*';

	while (kiv::digits(s[k]))
		k++;
	return k;
}

// A literal word runs up to the next "%"; a conversion word is "%", flag
// bytes, width, "." and precision, length letters and a conversion letter,
// each part taken greedily and each possibly empty.
extern "C" int word_length(const char *s)
{
	if (s[0] == '\0')
		return 0;
	int i = 1;
	if (s[0] != '%') {
		while (s[i] && s[i] != '%')
			i++;
		return i;
	}
	while (kiv::flag_bytes(s[i]))
		i++;
	i += width_precision(s + i);
	if (s[i] == '.')
		i += 1 + width_precision(s + i + 1);
	while (s[i] == 'h' || s[i] == 'l')
		i++;
	if (kiv::conversion_letters(s[i]))
		i++;
	return i;
}

// The cursor moves only when the word could be copied, so the caller tells
// the end of the format (cursor at its terminator) from a failed allocation.
extern "C" char *next_word(const char **string)
{
	if (**string == '\0')
		return nullptr;
	int len = word_length(*string);
	char *word = static_cast<char *>(malloc(static_cast<size_t>(len) + 1));
	if (!word)
		return nullptr;
	kiv_memmove(word, *string, static_cast<size_t>(len));
	word[len] = '\0';
	*string += len;
	return word;
}
