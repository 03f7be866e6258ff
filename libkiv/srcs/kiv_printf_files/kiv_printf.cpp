#include <cerrno>
#include <climits>

#include "kiv_conversion.hpp"
#include "kiv_output.hpp"
#include "kiv_words.hpp"
#include "../kiv_internal.h"

namespace {

using kiv::Output;

// A word that specifier gives no type is written as it stands, unless it is a
// conversion word: then the allocation of its type failed.
bool is_text(const char *word)
{
	return word[0] != '%' || word[1] == '\0';
}

// The bytes of a word written as it stands, cut from length bytes of the
// format: all of a literal word; one of "%" alone, and of "%%", which
// specifier has cut to "%".
size_t text_size(const char *word, size_t length)
{
	return word[0] == '%' ? 1 : length;
}

// The writing end of the pipeline: the first size bytes of s put out, then
// type and s released.
bool put_word(Output *out, char *s, char *type, size_t size)
{
	bool put_out = kiv::put(out, s, size);

	free(type);
	free(s);
	return put_out;
}

// Cuts a conversion word of length bytes in place to its head ("%", flag
// bytes, width, precision) and returns its tail, the length and conversion
// letters.  When the tail cannot be copied the word stays whole, so the
// driver can tell the failure from a word written as it stands.
char *cut_head(char *s, size_t length)
{
	if (s[0] != '%' || s[1] == '\0')
		return nullptr;
	if (s[1] == '%') {
		s[1] = '\0';
		return nullptr;
	}
	size_t i = 1;
	while (kiv::head_bytes(s[i]))
		i++;
	char *type = kiv::copied(s + i, length - i);
	if (type)
		s[i] = '\0';
	return type;
}

// One pass of the driver: the next word, converted when it is a conversion,
// then put out.  False when a stage or a write fails; nothing of the failing
// word is put out then.
bool put_next_word(const char **cursor, va_list *ap, Output *out)
{
	const char *start = *cursor;
	char *word = kiv::cut_word(cursor);
	if (!word)
		return false;
	char *type = cut_head(word, static_cast<size_t>(*cursor - start));
	if (!type && !is_text(word)) {
		free(word);
		return false;
	}
	if (!type)
		return put_word(out, word, nullptr,
			text_size(word, static_cast<size_t>(*cursor - start)));
	int size = 0;
	char *text = convert_with_flags(word, ap, type, &size);
	if (!text) {
		free(type);
		return false;
	}
	return put_word(out, text, type, static_cast<size_t>(size));
}

// The one driver of every member of the family: the length of the whole
// output, or -1.
int drive(Output *out, const char *format, va_list ap)
{
	va_list args;
	bool whole = true;

	va_copy(args, ap);
	while (whole && *format)
		whole = put_next_word(&format, &args, out);
	va_end(args);
	return whole ? out->length : -1;
}

}  // namespace

extern "C" int kiv_vdprintf(int fd, const char *format, va_list ap)
{
	Output out = {Output::descriptor, fd, nullptr, 0, 0};

	return drive(&out, format, ap);
}

extern "C" int kiv_dprintf(int fd, const char *format, ...)
{
	va_list ap;

	va_start(ap, format);
	int length = kiv_vdprintf(fd, format, ap);
	va_end(ap);
	return length;
}

extern "C" int kiv_vprintf(const char *format, va_list ap)
{
	return kiv_vdprintf(1, format, ap);
}

extern "C" int kiv_printf(const char *string, ...)
{
	va_list ap;

	va_start(ap, string);
	int length = kiv_vdprintf(1, string, ap);
	va_end(ap);
	return length;
}

// The buffer keeps what fits, then the terminator, also when a word fails.
extern "C" int kiv_vsnprintf(char *buffer, size_t n, const char *format, va_list ap)
{
	Output out = {Output::buffer, -1, buffer, n, 0};
	int length = drive(&out, format, ap);

	kiv::terminate(&out);
	return length;
}

extern "C" int kiv_snprintf(char *buffer, size_t n, const char *format, ...)
{
	va_list ap;

	va_start(ap, format);
	int length = kiv_vsnprintf(buffer, n, format, ap);
	va_end(ap);
	return length;
}

// The block grows as the output does; an empty output still gets one.
extern "C" int kiv_vasprintf(char **strp, const char *format, va_list ap)
{
	Output out = {Output::heap, -1, nullptr, 0, 0};
	int length = drive(&out, format, ap);

	if (length >= 0 && kiv::make_room(&out, static_cast<size_t>(length))) {
		kiv::terminate(&out);
		*strp = out.block;
		return length;
	}
	free(out.block);
	*strp = nullptr;
	return -1;
}

extern "C" int kiv_asprintf(char **strp, const char *format, ...)
{
	va_list ap;

	va_start(ap, format);
	int length = kiv_vasprintf(strp, format, ap);
	va_end(ap);
	return length;
}

extern "C" char *specifier(char *s)
{
	return cut_head(s, kiv_strlen(s));
}

// The head is read once its stars are expanded, and the stages only read
// it.  s may be replaced while its stars are expanded; whichever block it is
// at the end is released here, on failure as well.
extern "C" char *convert_with_flags(char *s, va_list *ap, const char *type, int *size)
{
	kiv::Text text = {};

	if (kiv::expand_stars(ap, &s)) {
		const kiv::Spec spec = kiv::read_head(s, type);
		text = kiv::fetch(ap, spec);
		if (text.bytes) {
			text = kiv::pipeline(spec, s, text);
			*size = static_cast<int>(text.length);
		}
	}
	free(s);
	return text.bytes;
}

extern "C" int kiv_put_word(char *s, char *type, int size)
{
	Output out = {Output::descriptor, 1, nullptr, 0, 0};

	return put_word(&out, s, type, size > 0 ? static_cast<size_t>(size) : 0) ? out.length : -1;
}

extern "C" int kiv_expand_star(int nbr, char **string)
{
	return kiv::expand_star(nbr, string);
}
