#include <cerrno>
#include <climits>

#include "kiv_fetch.hpp"
#include "kiv_output.hpp"
#include "kiv_words.hpp"
#include "../kiv_internal.h"

namespace {

using kiv::Output;

// The writing end of the pipeline: the first size bytes of s put out, then
// type and s released.
bool put_word(Output *out, char *s, char *type, size_t size)
{
	bool put_out = kiv::put(out, s, size);

	free(type);
	free(s);
	return put_out;
}

// What the cut of a word found: a word written as it stands, of which size
// bytes are put out (all of a literal word; the one "%" of "%" alone and of
// "%%", which the cut leaves as "%"); a conversion, cut to its head, its
// heap type, and whether its head holds a "*"; or a conversion whose type
// could not be copied.
struct Cut {
	enum { text, conversion, failed } kind;
	char *type = nullptr;
	size_t size = 0;
	bool star = false;
};

// Cuts a word of length bytes: a conversion word in place to its head ("%",
// flag bytes, width, precision), its tail, the length and conversion
// letters, copied as its type.  When the tail cannot be copied the word
// stays whole.
Cut cut_head(char *s, size_t length)
{
	if (s[0] != '%')
		return {.kind = Cut::text, .size = length};
	if (s[1] == '\0')
		return {.kind = Cut::text, .size = 1};
	if (s[1] == '%') {
		s[1] = '\0';
		return {.kind = Cut::text, .size = 1};
	}
	size_t i = 1;
	bool star = false;
	for (; kiv::head_bytes(s[i]); i++)
		star = star || s[i] == '*';
	char *type = kiv::copied(s + i, length - i);
	if (!type)
		return {.kind = Cut::failed};
	s[i] = '\0';
	return {.kind = Cut::conversion, .type = type, .star = star};
}

// The final text of one conversion: the stars of its head expanded when it
// holds one, the head read once, the value fetched and its text made, the
// stages the head asks for run; the stages only read the head.  s may be
// replaced while its stars are expanded; whichever block it is at the end is
// released here, on failure as well.
[[gnu::flatten]] kiv::Text converted(char *s, va_list *ap, const char *type, bool star)
{
	kiv::Text text = {};

	if (!star || kiv::expand_stars(ap, &s)) {
		const kiv::Spec spec = kiv::read_head(s, type);
		text = kiv::fetch(ap, spec);
		if (text.bytes)
			text = kiv::pipeline(spec, s, text);
	}
	free(s);
	return text;
}

// One pass of the driver: the next word, converted when it is a conversion,
// then put out.  False when a stage fails, having put out nothing of the
// word, or when a write fails, having put out the bytes before.  Flattened,
// so that the word's cut, its conversion and its output are one body of
// code, without a call or a frame of their own.
[[gnu::flatten]] bool put_next_word(const char **cursor, va_list *ap, Output *out)
{
	const char *start = *cursor;
	char *word = kiv::cut_word(cursor);
	if (!word)
		return false;
	const Cut cut = cut_head(word, static_cast<size_t>(*cursor - start));
	if (cut.kind == Cut::text)
		return put_word(out, word, nullptr, cut.size);
	if (cut.kind == Cut::failed) {
		free(word);
		return false;
	}
	const kiv::Text text = converted(word, ap, cut.type, cut.star);
	if (!text.bytes) {
		free(cut.type);
		return false;
	}
	return put_word(out, text.bytes, cut.type, static_cast<size_t>(text.length));
}

// The one driver of every member of the family: the length of the whole
// output, or -1.  Each member inlines it, so that the loop runs in the
// member's own frame, and gives it a copy of its argument list (a function
// that copies one is never inlined).
[[gnu::always_inline]] inline int drive(Output *out, const char *format, va_list *args)
{
	bool whole = true;

	while (whole && *format)
		whole = put_next_word(&format, args, out);
	return whole ? out->length : -1;
}

}  // namespace

// The three members that drive the engine are flattened: the driver and all
// it calls in this file become their own body (clang++ flattens one level,
// hence the flattened functions on the way).
extern "C" [[gnu::flatten]] int kiv_vdprintf(int fd, const char *format, va_list ap)
{
	Output out = {.kind = Output::descriptor, .fd = fd};
	va_list args;

	va_copy(args, ap);
	int length = drive(&out, format, &args);
	va_end(args);
	return length;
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
extern "C" [[gnu::flatten]] int kiv_vsnprintf(char *buffer, size_t n, const char *format,
	va_list ap)
{
	Output out = {.kind = Output::buffer, .block = buffer, .capacity = n};
	va_list args;

	va_copy(args, ap);
	int length = drive(&out, format, &args);
	va_end(args);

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
extern "C" [[gnu::flatten]] int kiv_vasprintf(char **strp, const char *format, va_list ap)
{
	Output out = {.kind = Output::heap};
	va_list args;

	va_copy(args, ap);
	int length = drive(&out, format, &args);
	va_end(args);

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
	return cut_head(s, kiv_strlen(s)).type;
}

extern "C" char *convert_with_flags(char *s, va_list *ap, const char *type, int *size)
{
	const kiv::Text text = converted(s, ap, type, true);

	if (text.bytes)
		*size = static_cast<int>(text.length);
	return text.bytes;
}

extern "C" int kiv_put_word(char *s, char *type, int size)
{
	Output out = {.kind = Output::descriptor, .fd = 1};

	return put_word(&out, s, type, size > 0 ? static_cast<size_t>(size) : 0) ? out.length : -1;
}

extern "C" int kiv_expand_star(int nbr, char **string)
{
	return kiv::expand_star(nbr, string);
}
