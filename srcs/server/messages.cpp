// The holder's message and the plain run: their bits gathered into bytes,
// each byte handed to the writer once whole, and the one rule for where a
// message was cut.
#include "messages.hpp"

#include "protocol.h"

namespace server {

namespace {

// The plain protocol sends one signal a second: three seconds without a plain
// bit end the plain run.
constexpr time_t plain_idle_limit = 3;

const Writer *writer = nullptr;
Message holder;
Message plain;
timespec plain_last{};

// Whether m may lack bytes its sender sent: bits of a byte left unfinished,
// fewer bytes than its question told, or, where it told none, no hand-back
// that said the message was done.  A plain run has no end to fall short of.
bool short_of_its_end(const Message &m, End end)
{
	if (m.gathered > 0)
		return true;
	if (m.plain())
		return false;
	if (m.length != protocol::length_unknown)
		return m.whole < m.length;
	return end != End::finished;
}

Cut cut_of(const Message &m, End end)
{
	if (end == End::early)
		return Cut::by_sender;
	if (!short_of_its_end(m, end))
		return Cut::none;
	return end == End::by_server ? Cut::by_server : Cut::cut;
}

void begin(Message &m, pid_t pid, int width, std::uint32_t length)
{
	m.open = true;
	m.pid = pid;
	m.width = width;
	m.length = length;
	m.byte = 0;
	m.gathered = 0;
	m.whole = 0;
	m.size = 0;
}

void end(Message &m, End how)
{
	if (m.open)
		writer->end(m, cut_of(m, how));
	m.open = false;
}

void take_bit(Message &m, int digit)
{
	m.byte = m.byte << 1 | static_cast<unsigned>(digit);
	m.gathered++;
	writer->bit(m, digit);
	if (m.gathered < m.width)
		return;
	writer->byte(m);
	m.whole++;
	m.byte = 0;
	m.gathered = 0;
}

}  // namespace

void show_with(const Writer &w)
{
	writer = &w;
}

void begin_turn(pid_t pid, int width, std::uint32_t length)
{
	end(plain, End::finished);
	begin(holder, pid, width, length);
}

void holders_bit(int digit)
{
	take_bit(holder, digit);
}

void end_turn(End how)
{
	end(holder, how);
}

void plain_bit(int digit)
{
	if (!plain.open)
		begin(plain, 0, protocol::seven_bits, protocol::length_unknown);
	take_bit(plain, digit);
	clock_gettime(CLOCK_MONOTONIC, &plain_last);
}

bool plain_time_left(timespec &left)
{
	if (!plain.open || !writer->pause_ends_plain())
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
		end(plain, End::finished);
}

void end_messages()
{
	end(plain, End::by_server);
	end(holder, End::by_server);
}

}  // namespace server
