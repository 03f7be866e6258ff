// The records writer: one line a message,
//
//   4243: Hello, world                               the whole message of 4243
//   4250 (cut after byte 3 of 9): Hel                its holder gone, or a byte
//                                                    left unfinished
//   4250 (ended by its sender after byte 3 of 9): Hel  its sender stopped early
//   4250 (cut by the server's end after byte 3): Hel the server ended first
//   plain: Hi                                        bits of plain senders
//   4243 (continues): ...                            a piece of a longer one
//
// "of 9" where the question told the length.  Bytes below 0x20, 0x7f and
// bytes of 0x80 or more that are not part of valid UTF-8 are shown as \xNN,
// a backslash as \\, so that a record is one line whatever the message
// holds.
#include <climits>
#include <cstddef>
#include <string_view>

#include "drevla.h"
#include "output.hpp"
#include "protocol.h"
#include "writer.hpp"

namespace server {

namespace {

// The length of the UTF-8 sequence that lead begins, 2 to 4; 0 when it
// begins none (a byte below 0x80, a continuation byte, or one that no
// sequence may begin with).
std::size_t sequence_length(unsigned char lead)
{
	if (lead >= 0xc2 && lead <= 0xdf)
		return 2;
	if (lead >= 0xe0 && lead <= 0xef)
		return 3;
	if (lead >= 0xf0 && lead <= 0xf4)
		return 4;
	return 0;
}

// The length of the valid UTF-8 sequence at s, of n bytes at most; 0 if none
// begins there.  The second byte's range excludes overlong forms, surrogates
// and code points past U+10FFFF.
std::size_t utf8_sequence(const unsigned char *s, std::size_t n)
{
	std::size_t length = sequence_length(s[0]);
	if (length == 0 || n < length)
		return 0;
	unsigned char low = s[0] == 0xe0 ? 0xa0 : s[0] == 0xf0 ? 0x90 : 0x80;
	unsigned char high = s[0] == 0xed ? 0x9f : s[0] == 0xf4 ? 0x8f : 0xbf;
	if (s[1] < low || s[1] > high)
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
			return sequence_length(b) > k ? k : 0;
	}
	return 0;
}

// A record's line, built in Lines and written a Line at a time, each whole
// before the next is begun; nothing appended at once is longer than
// longest_piece.
class RecordLine {
public:
	template <typename T> RecordLine &operator<<(const T &piece)
	{
		if (line_.size() > PIPE_BUF - longest_piece)
			flush();
		line_ << piece;
		return *this;
	}

	void flush()
	{
		write_out(line_.text(), "cannot write a record");
		line_ = drevla::Line();
	}

private:
	static constexpr std::size_t longest_piece = 64;
	drevla::Line line_;
};

void put_escaped(RecordLine &out, const unsigned char *text, std::size_t size)
{
	for (std::size_t i = 0; i < size;) {
		std::size_t n = utf8_sequence(text + i, size - i);
		if (n > 0) {
			out << std::string_view(reinterpret_cast<const char *>(text + i), n);
			i += n;
			continue;
		}
		unsigned char b = text[i++];
		if (b == '\\')
			out << "\\\\";
		else if (drevla::is_shown_escaped(b))
			out << "\\x" << drevla::hex_digits[b >> 4] << drevla::hex_digits[b & 0xf];
		else
			out << static_cast<char>(b);
	}
}

const char *cut_words(Cut cut)
{
	switch (cut) {
	case Cut::by_sender:
		return "ended by its sender";
	case Cut::by_server:
		return "cut by the server's end";
	case Cut::cut:
	case Cut::none:
		break;
	}
	return "cut";
}

// One line of m's record: its last (the record ends, cut or not), or a piece
// of it that more bytes follow.
void write_line(Message &m, bool last, Cut cut)
{
	std::size_t kept = last ? 0 : unfinished_tail(m.text, m.size);
	RecordLine out;
	if (m.plain())
		out << "plain";
	else
		out << m.pid;
	if (!last) {
		out << " (continues)";
	} else if (cut != Cut::none) {
		out << " (" << cut_words(cut) << " after byte " << m.whole;
		if (m.length != protocol::length_unknown)
			out << " of " << m.length;
		out << ")";
	}
	out << ": ";
	put_escaped(out, m.text, m.size - kept);
	out << "\n";
	out.flush();
	for (std::size_t i = 0; i < kept; i++)
		m.text[i] = m.text[m.size - kept + i];
	m.size = kept;
}

class Records final : public Writer {
public:
	void bit(const Message &, int) const override {}

	void byte(Message &m) const override
	{
		if (m.size == record_piece)
			write_line(m, false, Cut::none);
		m.text[m.size++] = static_cast<unsigned char>(m.byte);
	}

	void end(Message &m, Cut cut) const override { write_line(m, true, cut); }

	bool pause_ends_plain() const override { return true; }
};

constexpr Records records;

}  // namespace

const Writer &records_writer()
{
	return records;
}

}  // namespace server
