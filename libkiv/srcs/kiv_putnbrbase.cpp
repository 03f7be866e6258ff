#include "libkiv.h"

namespace {

// A base needs two digits or more, none repeated, and no sign character.
int check(const char *base)
{
	size_t i = 0;

	for (; base[i]; i++) {
		if (base[i] == '-' || base[i] == '+' || kiv_strchr(base + i + 1, base[i]))
			return 0;
	}
	return i >= 2;
}

}  // namespace

extern "C" void kiv_putnbrbase(int nbr, const char *base)
{
	if (!check(base))
		return;
	long n = nbr;
	long radix = static_cast<long>(kiv_strlen(base));
	if (n < 0) {
		kiv_putchar('-');
		n = -n;
	}
	if (n >= radix)
		kiv_putnbrbase(static_cast<int>(n / radix), base);
	kiv_putchar(base[n % radix]);
}
