#include <cerrno>
#include <climits>

#include "../kiv_text.hpp"
#include "kiv_charset.hpp"
#include "libkiv.h"

namespace {

// A length letter of C that the language lacks, followed by a letter with
// which C takes an argument ("%zu", "%Ld"): cut as one word, which fails.
// Followed by anything else it begins a literal word, as before.
bool c_length(const char *s)
{
	return kiv::c_lengths(s[0]) && kiv::c_argument_letters(s[1]);
}

// A "*", then digits.
size_t count_length(const char *s)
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
size_t word_size(const char *s)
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

}  // namespace

extern "C" int width_precision(const char *s)
{
	size_t k = count_length(s);
	return k > INT_MAX ? -1 : static_cast<int>(k);
}

extern "C" int word_length(const char *s)
{
	if (s[0] == '\0')
		return 0;
	size_t size = word_size(s);
	return size > INT_MAX ? -1 : static_cast<int>(size);
}

// The cursor moves only when the word could be copied, so the caller tells
// the end of the format (cursor at its terminator) from a failure.  No byte
// of the word ends the format, so it is copied without a second scan.
extern "C" char *next_word(const char **string)
{
	if (**string == '\0')
		return nullptr;
	int len = word_length(*string);
	if (len < 0) {
		errno = EOVERFLOW;
		return nullptr;
	}
	char *word = kiv::copied(*string, static_cast<size_t>(len));
	if (word)
		*string += len;
	return word;
}
