#include "libkiv.h"

// No byte past the n-th is read, so src may be an array without a
// terminator: four bytes at a time while four are left before the n-th and
// none of them ends the string, then byte by byte.  The block is new and
// overlaps nothing: a forward copy.
extern "C" char *kiv_strndup(const char *src, size_t n)
{
	size_t len = 0;

	while (n - len >= 4 && src[len] && src[len + 1] && src[len + 2] && src[len + 3])
		len += 4;
	while (len < n && src[len])
		len++;
	auto *copy = static_cast<char *>(malloc(len + 1));
	if (!copy)
		return nullptr;
	for (size_t i = 0; i < len; i++)
		copy[i] = src[i];
	copy[len] = '\0';
	return copy;
}
