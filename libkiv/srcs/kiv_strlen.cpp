/*
 * Counts the bytes before the terminator, which str must have.
 */
#include "libkiv.h"

extern "C" size_t kiv_strlen(const char *str)
{
	size_t n = 0;

	while (str[n])
		n++;
	return n;
}
