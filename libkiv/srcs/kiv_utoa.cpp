/*
 * Gives C callers kiv::decimal's result for n, without the length.
 */
#include "kiv_text.hpp"
#include "libkiv.h"

extern "C" char *kiv_utoa(unsigned long n)
{
	long length;

	return kiv::decimal(n, false, &length);
}
