#include "trace.hpp"

#include "libkiv.h"

namespace client {

void trace_byte(int value)
{
	kiv_printf("%c %i ", value, value);
	kiv_putnbrbase(value, "01");
	kiv_putchar('\n');
}

void trace_bit(int bit)
{
	kiv_putnbr(bit);
}

}  // namespace client
