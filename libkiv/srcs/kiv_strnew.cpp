/*
 * Asks kiv_memalloc for one byte beyond size, room for a terminator.
 */
#include "libkiv.h"

extern "C" char *kiv_strnew(size_t size)
{
	return static_cast<char *>(kiv_memalloc(size + 1));
}
