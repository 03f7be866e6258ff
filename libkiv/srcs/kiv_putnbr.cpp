/*
 * Writes n in decimal to descriptor 1, through kiv_putnbr_fd.
 */
#include "libkiv.h"

extern "C" void kiv_putnbr(int n)
{
	kiv_putnbr_fd(n, 1);
}
