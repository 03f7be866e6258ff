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

// Past a "*", then digits.
inline const char *past_count(const char *p)
{
	for (p += *p == '*'; kiv::digits(*p); p++) {
	}
	return p;
}

// A "*", then digits.
inline size_t count_length(const char *s)
{
	return static_cast<size_t>(past_count(s) - s);
}

// The word at s: a literal word runs up to the next "%"; a conversion word is
// "%", flag bytes, width, "." and precision, length letters and a conversion
// letter, each part taken greedily and each possibly empty.  C's flag bytes
// are taken with the language's: its type then holds the I, and it fails.
// One pointer walks the word, so that each part costs its tests alone, and
// a word without flags, width or precision ("%s") costs one test for them.
inline size_t word_size(const char *s)
{
	const char *p = s + 1;

	if (s[0] != '%') {
		while (*p && *p != '%')
			p++;
		return static_cast<size_t>(p - s);
	}
	if (kiv::c_head_bytes(*p)) {
		while (kiv::c_flag_bytes(*p))
			p++;
		p = past_count(p);
		if (*p == '.')
			p = past_count(p + 1);
	}
	while (*p == 'h' || *p == 'l')
		p++;
	if (kiv::conversion_letters(*p))
		p++;
	else if (c_length(p))
		p += 2;
	return static_cast<size_t>(p - s);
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
