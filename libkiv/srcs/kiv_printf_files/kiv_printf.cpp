#include <cerrno>

#include "kiv_charset.hpp"
#include "libkiv.h"

namespace {

// A word that specifier gives no type is written as it stands, unless it is a
// conversion word: then the allocation of its type failed.
bool is_text(const char *word)
{
	return word[0] != '%' || word[1] == '\0';
}

// One byte, retried when a signal interrupts the call.
bool put_byte(const char *byte)
{
	ssize_t n;

	while ((n = write(1, byte, 1)) < 0 && errno == EINTR)
		continue;
	return n == 1;
}

// One pass of the driver: the next word, converted when it is a conversion,
// then written.  -1 when a stage or a write fails; nothing of the failing
// word is written then.
int put_next_word(const char **cursor, va_list *ap)
{
	char *word = next_word(cursor);
	if (!word)
		return -1;
	char *type = specifier(word);
	if (!type && !is_text(word)) {
		free(word);
		return -1;
	}
	if (!type)
		return kiv_put_word(word, nullptr, static_cast<int>(kiv_strlen(word)));
	int size = 0;
	char *text = convert_with_flags(word, ap, type, &size);
	if (!text) {
		free(type);
		return -1;
	}
	return kiv_put_word(text, type, size);
}

}  // namespace

extern "C" int kiv_printf(const char *string, ...)
{
	va_list ap;
	const char *cursor = string;
	int length = 0;

	va_start(ap, string);
	while (length >= 0 && *cursor) {
		int written = put_next_word(&cursor, &ap);
		length = written < 0 ? -1 : length + written;
	}
	va_end(ap);
	return length;
}

// Cuts a conversion word in place to its head ("%", flag bytes, width,
// precision) and returns its tail, the length and conversion letters.  When
// the tail cannot be copied the word stays whole, so the driver can tell the
// failure from a word written as it stands.
extern "C" char *specifier(char *s)
{
	if (s[0] != '%' || s[1] == '\0')
		return nullptr;
	if (s[1] == '%') {
		s[1] = '\0';
		return nullptr;
	}
	int i = 1;
	while (kiv::head_bytes(s[i]))
		i++;
	char *type = kiv_strdup(s + i);
	if (type)
		kiv_bzero(s + i, kiv_strlen(s + i));
	return type;
}

// s may be replaced while its stars are expanded; whichever block it is at
// the end is released here, on failure as well.
extern "C" char *convert_with_flags(char *s, va_list *ap, const char *type, int *size)
{
	char *print = kiv_convert(ap, type, &s);
	char *text = print ? kiv_flag_transform(s, print, type, size) : nullptr;

	free(s);
	return text;
}

extern "C" int kiv_put_word(char *s, char *type, int size)
{
	int written = 0;

	while (written < size && put_byte(s + written))
		written++;
	free(type);
	free(s);
	return written < size ? -1 : written;
}

// The new block holds the old text with the digits of nbr in place of its
// first "*"; a later "*" is copied unchanged.
extern "C" int kiv_expand_star(int nbr, char **string)
{
	const char *star = kiv_strchr(*string, '*');
	if (!star)
		return 1;
	char *n = kiv_itoa(nbr);
	if (!n)
		return 0;
	size_t head = static_cast<size_t>(star - *string);
	size_t nlen = kiv_strlen(n);
	size_t tail = kiv_strlen(star + 1);
	auto *expanded = static_cast<char *>(kiv_memalloc(head + nlen + tail + 1));
	if (expanded) {
		kiv_memmove(expanded, *string, head);
		kiv_memmove(expanded + head, n, nlen);
		kiv_memmove(expanded + head + nlen, star + 1, tail);
		free(*string);
		*string = expanded;
	}
	free(n);
	return expanded != nullptr;
}
