#include "kiv_text.hpp"
#include "libkiv.h"

// The magnitude is negated as unsigned, so LONG_MIN converts.
extern "C" char *kiv_itoa(long n)
{
	auto magnitude = static_cast<unsigned long>(n);
	long length;

	return kiv::decimal(n < 0 ? 0 - magnitude : magnitude, n < 0, &length);
}
