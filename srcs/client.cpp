// client: carries a message to a running server, one signal per bit.
//
// Each byte travels as its bits 6 down to 0, SIGUSR1 for a 1 and SIGUSR2 for
// a 0, one signal a second; the trace of every byte goes to standard output,
// each bit digit written before its signal leaves.  Everything that can be
// refused is refused before the first signal.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "drevla.h"

namespace {

// Exit statuses.
constexpr int exit_ok = 0;       // the whole message was signalled
constexpr int exit_failure = 1;  // refused pid or message, or a signal could not be sent
constexpr int exit_usage = 2;    // wrong number of arguments

constexpr unsigned seconds_a_bit = 1;
constexpr unsigned bits_a_byte = 7;  // bits 6 down to 0; bit 7 is never sent

// One line on standard error, written at once so that it cannot be split.
int fail(const std::string &what)
{
	std::string line = "client: " + what + "\n";
	ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
	(void)ignored;
	return exit_failure;
}

std::string quoted(std::string_view text)
{
	return "'" + std::string(text) + "'";
}

// Plain decimal digits, at least one, of a value from 1 to INT_MAX.  Anything
// else would reach kill() as 0 (the caller's own process group), a negative
// number (-1: every process the user may signal; other values: a process
// group) or a value wrapped around by kiv_atoi.
bool is_pid_text(const char *text)
{
	long long value = 0;
	size_t i = 0;

	for (; text[i] >= '0' && text[i] <= '9'; i++) {
		value = value * 10 + (text[i] - '0');
		if (value > INT_MAX)
			return false;
	}
	return i > 0 && text[i] == '\0' && value > 0;
}

// Offset of the first byte that seven bits cannot carry, or -1.
long unsendable_byte(const char *msg)
{
	for (long i = 0; msg[i]; i++) {
		if (static_cast<unsigned char>(msg[i]) >= 0x80)
			return i;
	}
	return -1;
}

std::string hex_byte(char c)
{
	constexpr const char *digits = "0123456789abcdef";
	unsigned char b = static_cast<unsigned char>(c);

	return {'0', 'x', digits[b >> 4], digits[b & 0xf]};
}

// where: empty, or the place in the message where sending stopped.
std::string cannot_signal(int server_pid, const std::string &where, int error)
{
	return "cannot signal process " + std::to_string(server_pid) + where + ": " + std::strerror(error);
}

// On a terminal only: the user is about to wait bits_a_byte seconds a byte.
void announce(int server_pid, size_t bytes)
{
	if (!isatty(STDERR_FILENO))
		return;
	std::string line = "client: sending " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes")
		+ " to process " + std::to_string(server_pid) + ", "
		+ std::to_string(bytes * bits_a_byte * seconds_a_bit) + " s ("
		+ std::to_string(bits_a_byte * seconds_a_bit) + " s a byte)\n";
	ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
	(void)ignored;
}

int usage()
{
	kiv_printf("usage: ./client [server pid] [message]\n");
	return exit_usage;
}

// The trace line of c, then its seven bits.  False as soon as a signal cannot
// be sent, errno telling why.
bool send_char(int server_pid, char c)
{
	kiv_printf("%c %i ", c, c);
	kiv_putnbrbase(c, "01");
	kiv_putchar('\n');
	for (int mask = 1 << (bits_a_byte - 1); mask != 0; mask >>= 1) {
		int bit = (c & mask) != 0;
		kiv_putnbr(bit);
		if (kill(server_pid, bit ? SIGUSR1 : SIGUSR2) != 0)
			return false;
		sleep(seconds_a_bit);
	}
	return true;
}

int send_message(int server_pid, const char *msg)
{
	size_t length = std::strlen(msg);

	for (size_t i = 0; i < length; i++) {
		if (!send_char(server_pid, msg[i])) {
			int error = errno;
			return fail(cannot_signal(server_pid, " at byte " + std::to_string(i + 1) + " of "
				+ std::to_string(length), error));
		}
	}
	return exit_ok;
}

}  // namespace

int main(int ac, char **av)
{
	if (ac != 3)
		return usage();
	if (!is_pid_text(av[1]))
		return fail("invalid server pid " + quoted(av[1]) + ": expected decimal digits from 1 to "
			+ std::to_string(INT_MAX));
	if (long at = unsendable_byte(av[2]); at >= 0)
		return fail("byte " + hex_byte(av[2][at]) + " at offset " + std::to_string(at)
			+ " of the message does not fit in seven bits");
	int server_pid = kiv_atoi(av[1]);
	if (kill(server_pid, 0) != 0) {
		int error = errno;
		return fail(cannot_signal(server_pid, "", error));
	}
	announce(server_pid, std::strlen(av[2]));
	return send_message(server_pid, av[2]);
}
