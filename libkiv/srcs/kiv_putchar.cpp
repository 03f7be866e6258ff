/*
 * Writes one byte to descriptor 1 through kiv_putchar_fd, which reports no failure.
 */
#include "libkiv.h"

extern "C" void kiv_putchar(char c)
{
	kiv_putchar_fd(c, 1);
}
