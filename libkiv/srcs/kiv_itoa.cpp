/*
 * Leaves the conversion to kiv::signed_decimal and drops the length it reports.
 */
#include "kiv_text.hpp"
#include "libkiv.h"

extern "C" char *kiv_itoa(long n)
{
	long length;

	return kiv::signed_decimal(n, &length);
}
