/*
 * Clears malloc's block with kiv_bzero; size 0 returns early, since malloc(0) may give non-null.
 */
#include "libkiv.h"

extern "C" void *kiv_memalloc(size_t size)
{
	if (size == 0)
		return nullptr;
	void *block = malloc(size);
	if (block)
		kiv_bzero(block, size);
	return block;
}
