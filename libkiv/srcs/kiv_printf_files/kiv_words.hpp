// Cutting the format into words: where each word ends, and the heap copy of
// the next one, shared by next_word and the driver.
#pragma once

#include <cerrno>
#include <climits>

#include "../kiv_text.hpp"
#include "kiv_charset.hpp"
#include "libkiv.h"

namespace KIV_NAMESPACE {

// A length letter of C that the language lacks, followed by a letter with
// which C takes an argument ("%zu", "%Ld"): cut as one word, which fails.
// Followed by anything else it begins a literal word.
inline bool c_length(const char *s)
{
	return kiv::c_lengths(s[0]) && kiv::c_argument_letters(s[1]);
}

// A "*", then digits.
inline size_t count_length(const char *s)
{
	size_t k = s[0] == '*';

	while (kiv::digits(s[k]))
		k++;
	return k;
}

// The word at s: a literal word runs up to the next "%"; a conversion word is
// "%", flag bytes, width, "." and precision, length letters and a conversion
// letter, each part taken greedily and each possibly empty.  C's flag bytes
// are taken with the language's: its type then holds the I, and it fails.
inline size_t word_size(const char *s)
{
	size_t i = 1;

	if (s[0] != '%') {
		while (s[i] && s[i] != '%')
			i++;
		return i;
	}
	while (kiv::c_flag_bytes(s[i]))
		i++;
	i += count_length(s + i);
	if (s[i] == '.')
		i += 1 + count_length(s + i + 1);
	while (s[i] == 'h' || s[i] == 'l')
		i++;
	if (kiv::conversion_letters(s[i]))
		return i + 1;
	return c_length(s + i) ? i + 2 : i;
}

// The next word of a format that has one left, copied; the cursor moves only
// when the word could be copied, so the caller tells the end of the format
// (cursor at its terminator) from a failure.  No byte of the word ends the
// format, so it is copied without a second scan.
inline char *cut_word(const char **string)
{
	size_t size = word_size(*string);
	if (size > INT_MAX) {
		errno = EOVERFLOW;
		return nullptr;
	}
	char *word = copied(*string, size);
	if (word)
		*string += size;
	return word;
}

}  // namespace KIV_NAMESPACE
