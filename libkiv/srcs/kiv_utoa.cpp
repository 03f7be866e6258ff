#include "libkiv.h"

extern "C" char *kiv_utoa(unsigned long n)
{
	int len = 1;
	for (unsigned long m = n / 10; m != 0; m /= 10)
		len++;
	auto *text = static_cast<char *>(malloc(static_cast<size_t>(len) + 1));
	if (!text)
		return nullptr;
	text[len] = '\0';
	do
		text[--len] = static_cast<char>('0' + n % 10);
	while ((n /= 10) != 0);
	return text;
}
