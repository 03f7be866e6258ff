// The server's digits and records.  A record is one line:
//
//   4243: Hello, world                the whole message of process 4243
//   4250 (cut after byte 3): Hel      its holder gone or handed back early
//   plain: Hi                         bits of plain senders, seven a byte
//   4243 (continues): ...             a piece of a longer message
//
// Bytes below 0x20, 0x7f and bytes of 0x80 or more that are not part of
// valid UTF-8 are shown as \xNN, a backslash as \\, so that a record is one
// line whatever the message holds.
#include "messages.hpp"

#include <cstddef>
#include <string_view>

#include "drevla.h"
#include "output.hpp"
#include "protocol.h"

namespace server {

namespace {

// The plain protocol sends one signal a second: three seconds without a plain
// bit end the plain record.
constexpr time_t plain_idle_limit = 3;

// A record of more bytes is written in lines of this many, each but the last
// marked as continued.
constexpr std::size_t piece = 4096;

struct Message {
	bool open = false;
	pid_t pid = 0;  // 0 for the plain record
	int width = protocol::seven_bits;
	unsigned byte = 0;  // the bits of the byte under way
	int bits = 0;
	unsigned long long whole = 0;  // bytes taken whole
	unsigned char text[piece];     // the bytes of the line under way
	std::size_t size = 0;
};

bool records = false;
Message holder;
Message plain;
timespec plain_last{};

// The escaped text of a line and its header: up to four bytes a byte.
char out[4 * piece + 64];
std::size_t out_size = 0;

void put(std::string_view text)
{
	for (char c : text)
		out[out_size++] = c;
}

void put_number(unsigned long long n)
{
	char digits[24];
	std::size_t i = sizeof digits;
	do
		digits[--i] = static_cast<char>('0' + n % 10);
	while ((n /= 10) != 0);
	put(std::string_view(digits + i, sizeof digits - i));
}

// The length of the valid UTF-8 sequence at s, of n bytes at most; 0 if none
// begins there.
std::size_t utf8_sequence(const unsigned char *s, std::size_t n)
{
	unsigned char low = 0x80;
	unsigned char high = 0xbf;
	std::size_t length = 4;
	if (s[0] >= 0xc2 && s[0] <= 0xdf)
		length = 2;
	else if (s[0] >= 0xe0 && s[0] <= 0xef)
		length = 3;
	else if (s[0] < 0xf0 || s[0] > 0xf4)
		return 0;
	low = s[0] == 0xe0 ? 0xa0 : s[0] == 0xf0 ? 0x90 : low;
	high = s[0] == 0xed ? 0x9f : s[0] == 0xf4 ? 0x8f : high;
	if (n < length || s[1] < low || s[1] > high)
		return 0;
	for (std::size_t i = 2; i < length; i++) {
		if ((s[i] & 0xc0) != 0x80)
			return 0;
	}
	return length;
}

// The last bytes of text that begin a UTF-8 sequence it does not finish:
// kept for the next line of a record.
std::size_t unfinished_tail(const unsigned char *text, std::size_t size)
{
	for (std::size_t k = 1; k <= 3 && k <= size; k++) {
		unsigned char b = text[size - k];
		if ((b & 0xc0) != 0x80)
			return (b >= 0xc2 && b <= 0xdf && k < 2)
					|| (b >= 0xe0 && b <= 0xef && k < 3)
					|| (b >= 0xf0 && b <= 0xf4 && k < 4)
				? k
				: 0;
	}
	return 0;
}

void put_hex(unsigned char b)
{
	const char escape[] = {'\\', 'x', drevla::hex_digits[b >> 4], drevla::hex_digits[b & 0xf]};
	put(std::string_view(escape, sizeof escape));
}

void put_escaped(const unsigned char *text, std::size_t size)
{
	for (std::size_t i = 0; i < size;) {
		std::size_t n = text[i] >= 0x80 ? utf8_sequence(text + i, size - i) : 0;
		if (n > 0) {
			put(std::string_view(reinterpret_cast<const char *>(text + i), n));
			i += n;
			continue;
		}
		unsigned char b = text[i++];
		if (b == '\\')
			put("\\\\");
		else if (drevla::is_shown_escaped(b))
			put_hex(b);
		else
			put(std::string_view(reinterpret_cast<const char *>(&b), 1));
	}
}

// One line of m's record: its last (the record ends, cut or not), or a piece
// of it that more bytes follow.
void write_line(Message &m, bool last, bool cut)
{
	std::size_t kept = last ? 0 : unfinished_tail(m.text, m.size);
	out_size = 0;
	if (m.pid == 0)
		put("plain");
	else
		put_number(static_cast<unsigned long long>(m.pid));
	if (!last) {
		put(" (continues)");
	} else if (cut) {
		put(" (cut after byte ");
		put_number(m.whole);
		put(")");
	}
	put(": ");
	put_escaped(m.text, m.size - kept);
	put("\n");
	write_out(std::string_view(out, out_size), "cannot write a record");
	for (std::size_t i = 0; i < kept; i++)
		m.text[i] = m.text[m.size - kept + i];
	m.size = kept;
}

void begin(Message &m, pid_t pid, int width)
{
	m.open = true;
	m.pid = pid;
	m.width = width;
	m.byte = 0;
	m.bits = 0;
	m.whole = 0;
	m.size = 0;
}

// The record of m is written, marked cut where it was cut (its incomplete
// byte dropped); m is closed.
void end(Message &m, bool cut)
{
	if (m.open)
		write_line(m, true, cut || m.bits > 0);
	m.open = false;
}

// One more bit of m; when its byte is whole, the byte's digits, or the byte
// added to m's record.
void take_bit(Message &m, int digit)
{
	m.byte = m.byte << 1 | static_cast<unsigned>(digit);
	if (++m.bits < m.width)
		return;
	if (records) {
		if (m.size == piece)
			write_line(m, false, false);
		m.text[m.size++] = static_cast<unsigned char>(m.byte);
		m.whole++;
	} else {
		char digits[protocol::eight_bits];
		for (int k = 0; k < m.width; k++)
			digits[k] = static_cast<char>('0' + (m.byte >> (m.width - 1 - k) & 1));
		write_out(std::string_view(digits, static_cast<std::size_t>(m.width)),
			"cannot write a digit");
	}
	m.byte = 0;
	m.bits = 0;
}

}  // namespace

void write_records()
{
	records = true;
}

void begin_turn(pid_t pid, int width)
{
	end(plain, false);
	begin(holder, pid, width);
}

void holders_bit(int digit)
{
	take_bit(holder, digit);
}

void end_turn(bool gone)
{
	bool cut = gone || holder.bits > 0;
	if (records)
		end(holder, gone);
	else if (cut)
		write_out(std::string_view(&protocol::cut_mark, 1), "cannot write a digit");
	holder.open = false;
}

void plain_bit(int digit)
{
	if (!records) {
		char c = static_cast<char>('0' + digit);
		write_out(std::string_view(&c, 1), "cannot write a digit");
		return;
	}
	if (!plain.open)
		begin(plain, 0, protocol::seven_bits);
	take_bit(plain, digit);
	clock_gettime(CLOCK_MONOTONIC, &plain_last);
}

bool plain_time_left(timespec &left)
{
	if (!plain.open)
		return false;
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	long long ns = (plain_last.tv_sec + plain_idle_limit - now.tv_sec) * 1000000000LL
		+ (plain_last.tv_nsec - now.tv_nsec);
	if (ns < 0)
		ns = 0;
	left = {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
	return true;
}

void end_idle_plain()
{
	timespec left;
	if (plain_time_left(left) && left.tv_sec == 0 && left.tv_nsec == 0)
		end(plain, false);
}

}  // namespace server
