/*
 * Fills byte by byte through a moving copy, so b returns unchanged; 0x141 stores 0x41.
 */
#include "libkiv.h"

extern "C" void *kiv_memset(void *b, int c, size_t len)
{
	auto *p = static_cast<unsigned char *>(b);

	while (len--)
		*p++ = static_cast<unsigned char>(c);
	return b;
}
