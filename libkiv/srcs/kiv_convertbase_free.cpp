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

namespace {

// *error set for a byte that is no digit of base, or for a value past 64 bits.
unsigned long read_digits(const char *nbr, const char *base, int *error)
{
	unsigned long radix = kiv_strlen(base);
	unsigned long value = 0;

	for (; *nbr; nbr++) {
		const char *digit = kiv_strchr(base, *nbr);
		unsigned long d = digit ? static_cast<unsigned long>(digit - base) : radix;
		if (d == radix || value > (ULONG_MAX - d) / radix) {
			*error = 1;
			return value;
		}
		value = value * radix + d;
	}
	return value;
}

char *write_digits(unsigned long decimal, const char *base, int minus)
{
	unsigned long radix = kiv_strlen(base);
	size_t digits = 1;

	for (unsigned long m = decimal / radix; m != 0; m /= radix)
		digits++;
	size_t end = static_cast<size_t>(minus) + digits;
	auto *text = static_cast<char *>(malloc(end + 1));
	if (!text)
		return nullptr;
	text[end] = '\0';
	if (minus)
		text[0] = '-';
	do
		text[--end] = base[decimal % radix];
	while ((decimal /= radix) != 0);
	return text;
}

}  // namespace

// An invalid base, or a digit outside it, is an error like an overflow: the
// value would mean nothing.
extern "C" unsigned long base_2_decimal(const char *nbr, const char *base, int *error)
{
	if (!is_base_valid(base)) {
		*error = 1;
		return 0;
	}
	return read_digits(nbr, base, error);
}

extern "C" char *decimal_2_base(unsigned long decimal, const char *base, int minus)
{
	if (!is_base_valid(base) || (minus != 0 && minus != 1))
		return nullptr;
	return write_digits(decimal, base, minus);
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
	unsigned long value = read_digits(digits, base_from, &error);
	if (error)
		return nullptr;
	free(nbr);
	return write_digits(value, base_to, negative);
}
