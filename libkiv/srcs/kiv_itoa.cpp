#include "libkiv.h"

// The last digit comes from the signed remainder and the rest from the
// negated quotient, so n itself is never negated and LONG_MIN converts.
extern "C" char *kiv_itoa(long n)
{
	int len = n < 0 ? 2 : 1;
	for (long m = n / 10; m != 0; m /= 10)
		len++;
	auto *text = static_cast<char *>(malloc(static_cast<size_t>(len) + 1));
	if (!text)
		return nullptr;
	text[len] = '\0';
	long r = n % 10;
	text[--len] = static_cast<char>(n < 0 ? '0' - r : '0' + r);
	for (long m = n < 0 ? -(n / 10) : n / 10; m != 0; m /= 10)
		text[--len] = static_cast<char>('0' + m % 10);
	if (len > 0)
		text[0] = '-';
	return text;
}
