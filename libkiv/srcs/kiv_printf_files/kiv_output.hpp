// Where the bytes of one call of the kiv_printf family go: a descriptor,
// one write(2) a byte, retried when a signal interrupts it; or memory, the
// caller's buffer or a heap block that grows.
#pragma once

#include <cerrno>
#include <climits>
#include <unistd.h>

#include <utility>

#include "../kiv_namespace.hpp"
#include "libkiv.h"

namespace KIV_NAMESPACE {

// Only kiv_printf.cpp includes this header: its functions are that file's own.
namespace {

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
inline bool put_byte(int fd, const char *bytes, size_t at)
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
	int fd = -1;
	char *block = nullptr;
	size_t capacity = 0;
	int length = 0;
};

// Room for need bytes and a terminator, in a block twice as large as the
// last; false when out of memory (the old block stays).
inline bool make_room(Output *out, size_t need)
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
inline size_t kept(const Output *out)
{
	size_t length = static_cast<size_t>(out->length);
	size_t room = out->capacity ? out->capacity - 1 : 0;
	return length < room ? length : room;
}

// The bytes at bytes + at for each at of the sequence, in order, each
// tried once before the next; false at the first that cannot be put.
template <size_t... at> inline bool put_run(int fd, const char *bytes, std::index_sequence<at...>)
{
	return (put_byte(fd, bytes, at) && ...);
}

// Eight bytes a pass, counted in passes, so that the test of the end is paid
// once for eight calls; then four more if there are, then the last ones.
inline bool put_to_descriptor(int fd, const char *bytes, size_t size)
{
	const char *end = bytes + size;

	for (size_t passes = size / 8; passes != 0; passes--, bytes += 8)
		if (!put_run(fd, bytes, std::make_index_sequence<8>{}))
			return false;
	if (size & 4) {
		if (!put_run(fd, bytes, std::make_index_sequence<4>{}))
			return false;
		bytes += 4;
	}
	for (; bytes != end; bytes++)
		if (!put_byte(fd, bytes, 0))
			return false;
	return true;
}

inline bool put_to_memory(Output *out, const char *bytes, size_t size)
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
inline bool put(Output *out, const char *bytes, size_t size)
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
inline void terminate(Output *out)
{
	if (out->capacity)
		out->block[kept(out)] = '\0';
}

}  // namespace

}  // namespace KIV_NAMESPACE
