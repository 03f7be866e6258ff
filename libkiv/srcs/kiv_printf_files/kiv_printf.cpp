#include <cerrno>
#include <climits>

#include "kiv_conversion.hpp"
#include "kiv_words.hpp"
#include "../kiv_internal.h"

namespace {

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

// The byte at bytes + at, which write(2) did not take at once, retried
// while a signal interrupts the call.  Kept out of line, so that the loops
// around the first try of each byte hold nothing else.
[[gnu::noinline, gnu::cold]] bool retried(int fd, const char *bytes, size_t at, ssize_t n)
{
	while (n != 1) {
		if (n == 0 || errno != EINTR)
			return false;
		n = write(fd, bytes + at, 1);
	}
	return true;
}

// The byte at bytes + at, retried when a signal interrupts the call.  The
// address is computed in the call's argument alone, and the retry computes
// it again, so that a byte costs the call, its three arguments and one test.
bool put_byte(int fd, const char *bytes, size_t at)
{
	ssize_t n = write(fd, bytes + at, 1);

	return n == 1 || retried(fd, bytes, at, n);
}

// Where the bytes of one call go: a descriptor, one write(2) a byte; the
// caller's buffer of capacity bytes, the terminator's included, which keeps
// what fits (kiv_vsnprintf); or a heap block that grows to hold everything
// (kiv_vasprintf).  length counts every byte of the output, kept or not.
struct Output {
	enum { descriptor, buffer, heap } kind;
	int fd;
	char *block;
	size_t capacity;
	int length;
};

// Room for need bytes and a terminator, in a block twice as large as the
// last; false when out of memory (the old block stays).
bool make_room(Output *out, size_t need)
{
	if (need < out->capacity)
		return true;
	size_t capacity = out->capacity ? out->capacity : 64;
	while (capacity <= need)
		capacity *= 2;
	auto *block = static_cast<char *>(malloc(capacity));
	if (!block)
		return false;
	kiv_memmove(block, out->block, static_cast<size_t>(out->length));
	free(out->block);
	out->block = block;
	out->capacity = capacity;
	return true;
}

// Bytes kept in memory so far: the output, cut to the room before the
// terminator.
size_t kept(const Output *out)
{
	size_t length = static_cast<size_t>(out->length);
	size_t room = out->capacity ? out->capacity - 1 : 0;
	return length < room ? length : room;
}

// Four bytes a pass, counted in passes, so that the test of the end is paid
// once for four calls; then the last ones.
bool put_to_descriptor(int fd, const char *bytes, size_t size)
{
	const char *end = bytes + size;

	for (size_t passes = size / 4; passes != 0; passes--, bytes += 4)
		if (!put_byte(fd, bytes, 0) || !put_byte(fd, bytes, 1) || !put_byte(fd, bytes, 2)
			|| !put_byte(fd, bytes, 3))
			return false;
	for (; bytes != end; bytes++)
		if (!put_byte(fd, bytes, 0))
			return false;
	return true;
}

bool put_to_memory(Output *out, const char *bytes, size_t size)
{
	if (out->kind == Output::heap && !make_room(out, static_cast<size_t>(out->length) + size))
		return false;
	size_t at = kept(out);
	size_t room = out->capacity ? out->capacity - 1 - at : 0;
	if (room)
		kiv_memmove(out->block + at, bytes, size < room ? size : room);
	return true;
}

// size bytes of output; false when a write fails, memory runs out, or the
// output would pass INT_MAX bytes, which the int result cannot count.
bool put(Output *out, const char *bytes, size_t size)
{
	if (size > static_cast<size_t>(INT_MAX - out->length)) {
		errno = EOVERFLOW;
		return false;
	}
	bool put_out = out->kind == Output::descriptor ? put_to_descriptor(out->fd, bytes, size)
						       : put_to_memory(out, bytes, size);
	if (put_out)
		out->length += static_cast<int>(size);
	return put_out;
}

// The terminator behind what memory kept.
void terminate(Output *out)
{
	if (out->capacity)
		out->block[kept(out)] = '\0';
}

// The writing end of the pipeline: the first size bytes of s put out, then
// type and s released.
bool put_word(Output *out, char *s, char *type, size_t size)
{
	bool put_out = put(out, s, size);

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

	terminate(&out);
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

	if (length >= 0 && make_room(&out, static_cast<size_t>(length))) {
		terminate(&out);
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

// The head is read once its stars are expanded, and the stages share what
// it says.  s may be replaced while its stars are expanded; whichever block
// it is at the end is released here, on failure as well.
extern "C" char *convert_with_flags(char *s, va_list *ap, const char *type, int *size)
{
	char *text = nullptr;

	if (kiv::expand_stars(ap, &s)) {
		kiv::Spec spec = kiv::read_head(s, type);
		char *print = kiv::fetch(ap, spec);
		text = print ? kiv::pipeline(spec, s, print, size) : nullptr;
	}
	free(s);
	return text;
}

extern "C" int kiv_put_word(char *s, char *type, int size)
{
	Output out = {Output::descriptor, 1, nullptr, 0, 0};

	return put_word(&out, s, type, size > 0 ? static_cast<size_t>(size) : 0) ? out.length : -1;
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
