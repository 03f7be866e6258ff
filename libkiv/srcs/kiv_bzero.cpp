/*
 * Zeroes a range through kiv_memset; n of 0 writes nothing.
 */
#include "libkiv.h"

extern "C" void kiv_bzero(void *s, size_t n)
{
	kiv_memset(s, 0, n);
}
