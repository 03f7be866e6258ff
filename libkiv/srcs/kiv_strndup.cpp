#include "kiv_text.hpp"
#include "libkiv.h"

// src may be an array of n bytes without a terminator.
extern "C" char *kiv_strndup(const char *src, size_t n)
{
	return kiv::copied(src, kiv::bounded_length(src, n));
}
