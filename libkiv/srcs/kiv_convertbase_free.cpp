#include "kiv_internal.h"

namespace {

// A base read once: its digits, its radix, and by byte the value of each
// digit plus one (0 for a byte that is no digit).
struct Base {
	const char *digits = nullptr;
	unsigned long radix = 0;
	unsigned char place[0x80] = {};
};

// Digits of a base: '!' to '~' without '+' and '-', none twice.  Taking the
// byte as signed also turns away 0x80 to 0xFF.  Every digit left is below
// 0x80, so one table of values finds a repeat in the same single pass.
bool read_base(const char *digits, Base *base)
{
	size_t i = 0;

	for (; digits[i]; i++) {
		auto c = static_cast<signed char>(digits[i]);
		if (c <= ' ' || c == 0x7F || c == '+' || c == '-' || base->place[c])
			return false;
		base->place[c] = static_cast<unsigned char>(i + 1);
	}
	base->digits = digits;
	base->radix = i;
	return i >= 2;
}

int digit_value(const Base &base, char digit)
{
	auto c = static_cast<signed char>(digit);
	return c < 0 ? -1 : base.place[c] - 1;
}

// The value of the digits nbr, in one pass; *error set for a byte that is no
// digit of the base and for a value past 2^64 - 1, exactly.
unsigned long read_digits(const char *nbr, const Base &base, int *error)
{
	unsigned long value = 0;

	for (; *nbr; nbr++) {
		int d = digit_value(base, *nbr);
		unsigned long next;
		if (d < 0 || __builtin_mul_overflow(value, base.radix, &next)
			|| __builtin_add_overflow(next, static_cast<unsigned long>(d), &next)) {
			*error = 1;
			return value;
		}
		value = next;
	}
	return value;
}

// The digits from the right into a buffer (64 binary digits at most), by
// shifts for a radix that is a power of two, then one exact block.
char *write_digits(unsigned long decimal, const Base &base, int minus)
{
	char digits[64];
	size_t at = sizeof digits;
	unsigned long radix = base.radix;

	if ((radix & (radix - 1)) == 0) {
		int shift = __builtin_ctzl(radix);
		do
			digits[--at] = base.digits[decimal & (radix - 1)];
		while ((decimal >>= shift) != 0);
	} else {
		do
			digits[--at] = base.digits[decimal % radix];
		while ((decimal /= radix) != 0);
	}
	size_t n = sizeof digits - at;
	auto *text = static_cast<char *>(malloc(static_cast<size_t>(minus) + n + 1));
	if (!text)
		return nullptr;
	if (minus)
		text[0] = '-';
	kiv_memmove(text + minus, digits + at, n);
	text[static_cast<size_t>(minus) + n] = '\0';
	return text;
}

}  // namespace

extern "C" int is_base_valid(const char *base)
{
	Base b;
	return read_base(base, &b);
}

extern "C" int is_nbr_valid(const char *nbr, const char *base)
{
	Base b;

	if (!read_base(base, &b) || *nbr == '\0')
		return 0;
	for (; *nbr; nbr++)
		if (digit_value(b, *nbr) < 0)
			return 0;
	return 1;
}

// An invalid base, or a digit outside it, is an error like an overflow: the
// value would mean nothing.
extern "C" unsigned long base_2_decimal(const char *nbr, const char *base, int *error)
{
	Base b;

	if (!read_base(base, &b)) {
		*error = 1;
		return 0;
	}
	return read_digits(nbr, b, error);
}

extern "C" char *decimal_2_base(unsigned long decimal, const char *base, int minus)
{
	Base b;

	if (!read_base(base, &b) || (minus != 0 && minus != 1))
		return nullptr;
	return write_digits(decimal, b, minus);
}

// Each base is read once and each digit once.  nbr is released once it has
// been read: on success, and also when the allocation of the result fails.
// Invalid input leaves it to the caller.
extern "C" char *kiv_convertbase_free(char *nbr, const char *base_from, const char *base_to)
{
	int error = 0;
	int negative = nbr[0] == '-';
	const char *digits = nbr + negative;
	Base from, to;

	if (!read_base(base_from, &from) || *digits == '\0' || !read_base(base_to, &to))
		return nullptr;
	unsigned long value = read_digits(digits, from, &error);
	if (error)
		return nullptr;
	free(nbr);
	return write_digits(value, to, negative);
}
