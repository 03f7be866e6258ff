// The digits writer: one digit a bit, "1" or "0", with no separator.  A
// plain sender's digits are written as they come, a holder's held back until
// their byte is whole, so that a holder's turn that ends inside a byte drops
// them and the next message begins on a byte boundary.  Where a message was
// cut the digits get protocol::cut_mark.
#include <string_view>

#include "output.hpp"
#include "protocol.h"
#include "writer.hpp"

namespace server {

namespace {

// The first n of the bits in byte, highest first, as digits.
void write_digits(unsigned byte, int n)
{
	char digits[protocol::eight_bits];
	for (int k = 0; k < n; k++)
		digits[k] = static_cast<char>('0' + (byte >> (n - 1 - k) & 1));
	write_out(std::string_view(digits, static_cast<std::size_t>(n)), "cannot write a digit");
}

class Digits final : public Writer {
public:
	void bit(const Message &m, int digit) const override
	{
		if (m.plain())
			write_digits(static_cast<unsigned>(digit), 1);
	}

	void byte(Message &m) const override
	{
		if (!m.plain())
			write_digits(m.byte, m.width);
	}

	// A server that ends writes the digits it holds before the mark: they
	// are what arrived, and nothing follows them.
	void end(Message &m, Cut cut) const override
	{
		if (cut == Cut::none)
			return;
		if (cut == Cut::by_server && !m.plain())
			write_digits(m.byte, m.gathered);
		write_out(std::string_view(&protocol::cut_mark, 1), "cannot write a digit");
	}

	bool pause_ends_plain() const override { return false; }
};

constexpr Digits digits;

}  // namespace

const Writer &digits_writer()
{
	return digits;
}

}  // namespace server
