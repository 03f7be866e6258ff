#include <climits>

#include "libkiv.h"

namespace {

constexpr bool is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

}  // namespace

// A magnitude beyond the signed 64-bit range ends the parse at once with the
// clamped value cut to 32 bits: -1 for a positive number, 0 for a negative one.
extern "C" int kiv_atoi(const char *str)
{
	int i = 0;
	int n = 1;
	long long nbr = 0;

	while (is_space(str[i]))
		i++;
	if (str[i] == '-')
		n = -1;
	if (str[i] == '-' || str[i] == '+')
		i++;
	for (; is_digit(str[i]); i++) {
		int d = str[i] - '0';
		if (nbr > LLONG_MAX / 10 || (nbr == LLONG_MAX / 10 && d > LLONG_MAX % 10))
			return n == 1 ? -1 : 0;
		nbr = nbr * 10 + d;
	}
	return static_cast<int>(static_cast<unsigned long long>(n * nbr));
}
