/*
 * Copies src, terminator included, into a malloc block; null when malloc fails.
 */
#include "libkiv.h"

extern "C" char *kiv_strdup(const char *src)
{
	size_t size = kiv_strlen(src) + 1;
	auto *copy = static_cast<char *>(malloc(size));

	if (copy)
		kiv_memmove(copy, src, size);
	return copy;
}
