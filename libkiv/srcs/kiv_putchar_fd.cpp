#include "libkiv.h"

// Called from signal handlers: write(2) only, and its result is not needed.
extern "C" void kiv_putchar_fd(char c, int fd)
{
	ssize_t ignored = write(fd, &c, 1);
	(void)ignored;
}
