#include "libkiv.h"

// Widened before negation, so that INT_MIN has a positive counterpart.
extern "C" void kiv_putnbr_fd(int n, int fd)
{
	long l = n;

	if (l < 0) {
		kiv_putchar_fd('-', fd);
		l = -l;
	}
	if (l > 9)
		kiv_putnbr_fd(static_cast<int>(l / 10), fd);
	kiv_putchar_fd(static_cast<char>('0' + l % 10), fd);
}
