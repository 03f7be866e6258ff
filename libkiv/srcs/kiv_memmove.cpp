#include "libkiv.h"

// Copies downwards when the source lies below the destination, so that every
// source byte is read before a store can overwrite it.
extern "C" void *kiv_memmove(void *dst, const void *src, size_t len)
{
	auto *d = static_cast<unsigned char *>(dst);
	const auto *s = static_cast<const unsigned char *>(src);

	if (d == s)
		return dst;
	if (s < d)
		while (len--)
			d[len] = s[len];
	else
		for (size_t i = 0; i < len; i++)
			d[i] = s[i];
	return dst;
}
