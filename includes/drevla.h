/* The programs' kit: what client, server and decode all use, below their
 * command lines (srcs/common/arguments.hpp, which builds on it): the exit
 * statuses, quoting, the line builder, the reporter, and the name a program
 * goes by, set once from argv[0] (srcs/common/drevla.cpp).  It knows nothing
 * of the protocol nor of the library: a room that uses protocol.h or
 * libkiv.h includes it itself.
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

// A file's name as an error line shows it: "standard input" for "-", the
// name as given, or quoted with escapes when it holds a byte that could
// break the line, or when it is empty.
inline std::string shown_name(std::string_view name)
{
	if (name == "-")
		return "standard input";
	std::string text = quoted(name);
	bool as_given = !name.empty() && text.size() == name.size() + 2
		&& text.compare(1, name.size(), name) == 0;
	return as_given ? std::string(name) : text;
}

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
	// Those bytes, for a writer that checks its writes (write_all).
	std::string_view text() const { return {text_, size_}; }

	// The text as it is, in one write.
	void write_to(int fd) { send(fd, false); }
	// The text and a newline, in one write; the newline stays when the
	// text is cut.
	void write_line(int fd) { send(fd, true); }

private:
	void send(int fd, bool newline)
	{
		constexpr std::string_view ellipsis = "...";
		std::size_t end = size_;
		if (newline && end == sizeof text_) {
			end--;
			cut_ = true;
		}
		if (cut_)
			ellipsis.copy(text_ + end - ellipsis.size(), ellipsis.size());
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

// How a program is named, set once at start by name_program (the command
// line does it, arguments.hpp), before any handler is installed.  own is the
// program's own name, "client"; argv0 names the file it was run from.
void name_program(const char *argv0, const char *own);

// The name the program calls itself in its error lines and --version: the
// last part of its argv[0] ("client", "kiv-client").  Safe in a handler.
const char *program_name();

// How a command runs program, this one or one of its siblings ("client",
// "server", "decode"): "./client" when this program's file has its own
// name, "kiv-server" beside an installed "kiv-client", the file's name for
// this program under another name.
std::string command_name(std::string_view program);

// text with each mark of a program's name filled in: "{./server}" by
// command_name("server"), "{server}" by the name that program gives itself
// in its lines ("server", "kiv-server").  The help texts name programs only
// so; a text without marks comes back as it is.
std::string named(std::string_view text);

// "program: message" and a newline on standard error, as one Line; returns
// status, for `return report(...)`.  Safe in a handler.
inline int report(std::string_view message, int status = exit_failure)
{
	(Line() << program_name() << ": " << message).write_line(STDERR_FILENO);
	return status;
}

// A help, a usage or a version text on standard output; returns status, or
// when it cannot be written says why, status 1, as coreutils does
// ("client: write error: No space left on device").
inline int print(std::string_view text, int status)
{
	if (write_all(text))
		return status;
	return report(std::string("write error: ") + reason(errno));
}

}  // namespace drevla

#endif
