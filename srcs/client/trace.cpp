/*
 * Prints a line for each byte, then its bits as they come; digits_ remembers whether a terminal
 * still owes them a newline.
 */
#include "trace.hpp"

#include <unistd.h>

#include "drevla.h"
#include "libkiv.h"

namespace client {

Trace::Trace(bool quiet) : quiet_(quiet), terminal_(isatty(STDOUT_FILENO) != 0) {}

void Trace::byte(int value)
{
	if (quiet_)
		return;
	// Closes the previous byte's digits, so bit may be followed directly by byte.
	end();
	auto byte = static_cast<unsigned char>(value);
	if (terminal_ && drevla::is_shown_escaped(byte))
		kiv_printf("\\x%s %i ", drevla::hex_byte(byte).c_str(), value);
	else
		kiv_printf("%c %i ", value, value);
	kiv_putnbrbase(value, "01");
	kiv_putchar('\n');
}

void Trace::bit(int bit)
{
	if (quiet_)
		return;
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
