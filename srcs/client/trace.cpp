#include "trace.hpp"

#include <unistd.h>

#include "libkiv.h"

namespace client {

namespace {

bool is_shown_escaped(int value)
{
	return value < 0x20 || value >= 0x7f;
}

}  // namespace

Trace::Trace() : terminal_(isatty(STDOUT_FILENO) != 0) {}

void Trace::byte(int value)
{
	if (terminal_ && is_shown_escaped(value))
		kiv_printf("\\x%02x %i ", value, value);
	else
		kiv_printf("%c %i ", value, value);
	kiv_putnbrbase(value, "01");
	kiv_putchar('\n');
	digits_ = false;
}

void Trace::bit(int bit)
{
	kiv_putnbr(bit);
	digits_ = true;
}

void Trace::end()
{
	if (terminal_ && digits_)
		kiv_putchar('\n');
	digits_ = false;
}

}  // namespace client
