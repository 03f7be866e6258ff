/* Shared header of the three programs: client, server and decode.  The build
 * defines KIV_VERSION, the project's version, for each of them.
 *
 * The --help text of each program is also its manual page (cmake/man.cmake
 * turns it into one), so it keeps this shape:
 *
 *   usage: ./decode [-8] < [server output]     the synopsis, one line or more
 *   One paragraph: what the program does.      the first sentence names it
 *   (more paragraphs, each after an empty line)
 *
 *   Options:                                   a heading: no indent, a colon
 *     -8, --eight-bit  what it does            two spaces before the text
 *                      a continued line
 *
 *   Exit status:
 *     0  ...
 */
#ifndef DREVLA_H
#define DREVLA_H

#include <concepts>
#include <cstddef>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <type_traits>
#include <unistd.h>

#include "libkiv.h"
#include "protocol.h"

namespace drevla {

// Exit statuses common to the programs.
inline constexpr int exit_ok = 0;       // the whole job was done
inline constexpr int exit_failure = 1;  // refused input, or the system said no
inline constexpr int exit_usage = 2;    // wrong arguments

// The digits of a byte shown in hexadecimal, as the programs show one.
inline constexpr char hex_digits[] = "0123456789abcdef";

// The two digits of byte in hexadecimal: "0a".
inline std::string hex_byte(unsigned char byte)
{
	return {hex_digits[byte >> 4], hex_digits[byte & 0xf]};
}

// A control byte or a byte of 0x80 or more: shown as \xNN wherever the
// text could reach a terminal.
inline bool is_shown_escaped(unsigned char byte)
{
	return byte < 0x20 || byte >= 0x7f;
}

// text between single quotes, with every byte that could break the line or
// reach a terminal as a control sequence shown as an escape: \n, \t, \\, \',
// \xNN.
inline std::string quoted(std::string_view text)
{
	std::string result = "'";
	for (char c : text) {
		auto b = static_cast<unsigned char>(c);
		if (c == '\n')
			result += "\\n";
		else if (c == '\t')
			result += "\\t";
		else if (c == '\\' || c == '\'')
			result += {'\\', c};
		else if (is_shown_escaped(b))
			result += "\\x" + hex_byte(b);
		else
			result += c;
	}
	return result + "'";
}

// Writes text to standard output, all of it, retrying an interrupted write;
// false with errno telling why when a write fails.
inline bool write_all(std::string_view text)
{
	while (!text.empty()) {
		ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		text.remove_prefix(static_cast<std::size_t>(n));
	}
	return true;
}

// A help, a usage or a version text on standard output; returns status.
inline int print(std::string_view text, int status)
{
	return write_all(text) ? status : exit_failure;
}

#ifdef KIV_VERSION
// The answer to --version: "decode (libkiv) 1.0.0".
inline int print_version(const char *program)
{
	return print(std::string(program) + " (libkiv) " KIV_VERSION "\n", exit_ok);
}
#endif

// A count and its noun, which agrees with it: "1 byte", "2 bytes".
struct Counted {
	unsigned long long n;
	const char *noun;
};

// A line built without allocating, so that a signal handler can build one:
// text and numbers appended, then written in one write(2), so that it is
// never split nor mixed with another process's output.  It holds PIPE_BUF
// bytes, what one write to a pipe keeps whole; a longer text is cut, and the
// cut is shown as "...".
class Line {
public:
	Line &operator<<(std::string_view text)
	{
		for (char c : text) {
			if (size_ == sizeof text_) {
				cut_ = true;
				break;
			}
			text_[size_++] = c;
		}
		return *this;
	}

	Line &operator<<(const char *text) { return *this << std::string_view(text); }
	Line &operator<<(char c) { return *this << std::string_view(&c, 1); }

	Line &operator<<(Counted c)
	{
		return *this << c.n << " " << c.noun << (c.n == 1 ? "" : "s");
	}

	// Integers in decimal (a char is text, above).
	template <std::integral T>
	requires(!std::same_as<T, char> && !std::same_as<T, bool>) Line &operator<<(T value)
	{
		auto magnitude = static_cast<unsigned long long>(value);
		if constexpr (std::is_signed_v<T>) {
			if (value < 0) {
				*this << "-";
				magnitude = 0 - magnitude;
			}
		}
		char digits[20];
		std::size_t n = sizeof digits;
		do {
			digits[--n] = static_cast<char>('0' + magnitude % 10);
			magnitude /= 10;
		} while (magnitude != 0);
		return *this << std::string_view(digits + n, sizeof digits - n);
	}

	// The bytes appended so far (at most PIPE_BUF).
	std::size_t size() const { return size_; }

	// The text as it is, in one write.
	void write_to(int fd) { send(fd, false); }
	// The text and a newline, in one write; the newline stays when the
	// text is cut.
	void write_line(int fd) { send(fd, true); }

private:
	void send(int fd, bool newline)
	{
		constexpr std::string_view cut_mark = "...";
		std::size_t end = size_;
		if (newline && end == sizeof text_) {
			end--;
			cut_ = true;
		}
		if (cut_)
			cut_mark.copy(text_ + end - cut_mark.size(), cut_mark.size());
		if (newline)
			text_[end++] = '\n';
		ssize_t ignored = write(fd, text_, end);
		(void)ignored;
	}

	char text_[PIPE_BUF];
	std::size_t size_ = 0;
	bool cut_ = false;
};

// The system's description of error, the text strerror gives in the C
// locale.  Safe in a handler: strerrordesc_np reads a table, with no locale
// and no allocation.
inline const char *reason(int error)
{
	const char *text = strerrordesc_np(error);
	return text != nullptr ? text : "unknown error";
}

// "program: message" and a newline on standard error, as one Line; returns
// status, for `return report(...)`.  Safe in a handler.
inline int report(const char *program, std::string_view message, int status = exit_failure)
{
	(Line() << program << ": " << message).write_line(STDERR_FILENO);
	return status;
}

}  // namespace drevla

#endif
