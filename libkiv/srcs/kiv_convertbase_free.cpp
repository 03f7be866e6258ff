#include <climits>

#include "libkiv.h"

// Digits of a base: '!' to '~' without '+' and '-', none twice.  Taking the
// byte as signed also turns away 0x80 to 0xFF.  Every digit left is below
// 0x80, so one flag a byte finds a repeat in a single pass.
extern "C" int is_base_valid(const char *base)
{
	bool seen[0x80] = {};
	size_t i = 0;

	for (; base[i]; i++) {
		signed char c = static_cast<signed char>(base[i]);
		if (c <= ' ' || c == 0x7F || c == '+' || c == '-' || seen[c])
			return 0;
		seen[c] = true;
	}
	return i >= 2;
}

extern "C" int is_nbr_valid(const char *nbr, const char *base)
{
	if (!is_base_valid(base) || *nbr == '\0')
		return 0;
	for (; *nbr; nbr++)
		if (!kiv_strchr(base, *nbr))
			return 0;
	return 1;
}

extern "C" unsigned long base_2_decimal(const char *nbr, const char *base, int *error)
{
	unsigned long radix = kiv_strlen(base);
	unsigned long value = 0;

	for (; *nbr; nbr++) {
		unsigned long d = static_cast<unsigned long>(kiv_strchr(base, *nbr) - base);
		if (value > (ULONG_MAX - d) / radix) {
			*error = 1;
			return value;
		}
		value = value * radix + d;
	}
	return value;
}

extern "C" char *decimal_2_base(unsigned long decimal, const char *base, int malloc_size)
{
	unsigned long radix = kiv_strlen(base);
	size_t digits = 1;

	for (unsigned long m = decimal / radix; m != 0; m /= radix)
		digits++;
	size_t end = static_cast<size_t>(malloc_size) + digits;
	auto *text = static_cast<char *>(malloc(end + 1));
	if (!text)
		return nullptr;
	text[end] = '\0';
	if (malloc_size == 1)
		text[0] = '-';
	do
		text[--end] = base[decimal % radix];
	while ((decimal /= radix) != 0);
	return text;
}

// nbr is released once it has been read: on success, and also when the
// allocation of the result fails.  Invalid input leaves it to the caller.
extern "C" char *kiv_convertbase_free(char *nbr, const char *base_from, const char *base_to)
{
	int error = 0;
	int negative = nbr[0] == '-';
	const char *digits = nbr + negative;

	if (!is_nbr_valid(digits, base_from) || !is_base_valid(base_to))
		return nullptr;
	unsigned long value = base_2_decimal(digits, base_from, &error);
	if (error)
		return nullptr;
	free(nbr);
	return decimal_2_base(value, base_to, negative);
}
