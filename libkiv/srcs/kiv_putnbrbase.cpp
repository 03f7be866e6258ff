#include "libkiv.h"

namespace {

// The radix of a base, measured in the pass that checks it: two digits or
// more, none repeated, and no sign character; 0 for a base that is not one.
size_t check(const char *base)
{
	size_t i = 0;

	for (; base[i]; i++) {
		if (base[i] == '-' || base[i] == '+' || kiv_strchr(base + i + 1, base[i]))
			return 0;
	}
	return i >= 2 ? i : 0;
}

}  // namespace

// The base is read once; the digits are made from the right, then written
// one a byte, most significant first (an int has 32 binary digits at most).
extern "C" void kiv_putnbrbase(int nbr, const char *base)
{
	size_t radix = check(base);
	if (radix == 0)
		return;
	char digits[32];
	size_t at = sizeof digits;
	unsigned long n =
		nbr < 0 ? 0 - static_cast<unsigned long>(nbr) : static_cast<unsigned long>(nbr);
	do
		digits[--at] = base[n % radix];
	while ((n /= radix) != 0);
	if (nbr < 0)
		kiv_putchar('-');
	for (; at < sizeof digits; at++)
		kiv_putchar(digits[at]);
}
