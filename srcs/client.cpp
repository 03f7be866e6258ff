// client: carries a message to a running server, one signal per bit.
//
// Each byte travels as its bits 6 down to 0, SIGUSR1 for a 1 and SIGUSR2 for
// a 0, one signal a second; the trace of every byte goes to standard output,
// each bit digit written before its signal leaves.  Everything that can be
// refused is refused before the first signal, and once a byte has begun it
// is finished: the stream has no framing, so a byte cut short would shift
// every later byte that any client sends to that server.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "drevla.h"

namespace {

// Exit statuses (drevla.h), as the help text lists them; an interrupted
// client exits with 128 plus the signal's number.
using drevla::exit_failure;
using drevla::exit_ok;
using drevla::exit_usage;
constexpr int exit_signalled = 128;

constexpr const char *usage_line = "usage: ./client [server pid] [message]\n";

constexpr std::string_view help = R"(usage: ./client [server pid] [message]
usage: ./client -h | --help | --version
client carries a message to a running server, one signal a bit: SIGUSR1
for a 1, SIGUSR2 for a 0, bits 6 down to 0 of every byte, highest first,
one signal a second.  On standard output it traces every byte: the byte,
its value in decimal and in binary, a newline, then its bit digits, each
written just before its signal leaves.

It refuses, before the first signal, a pid that is not decimal digits from
1 to 2147483647, its own pid, a process that does not take both user
signals, and a byte of 0x80 or more.  Once a byte has begun it is
finished: Ctrl-C, SIGTERM and SIGHUP end the client after the byte under
way, a second one at once.

Options:
  -h, --help     show this help and exit
      --version  show the version and exit

Exit status:
  0        the whole message was signalled
  1        the pid or the message was refused, or a signal could not be sent
  2        a wrong number of arguments
  128 + n  interrupted by signal n after a whole byte
)";

// ---------------------------------------------------------------- messages

// A line built without allocating, so that a signal handler can build one.
class Line {
public:
	Line &operator<<(const char *text)
	{
		while (*text != '\0' && size_ < sizeof text_)
			text_[size_++] = *text++;
		return *this;
	}

	Line &operator<<(unsigned long value)
	{
		char digits[24];
		size_t n = 0;
		do {
			digits[n++] = static_cast<char>('0' + value % 10);
			value /= 10;
		} while (value != 0);
		while (n > 0 && size_ < sizeof text_)
			text_[size_++] = digits[--n];
		return *this;
	}

	// The line and its newline in one write, so that it cannot be split.
	void write_to(int fd)
	{
		text_[size_ < sizeof text_ ? size_++ : sizeof text_ - 1] = '\n';
		ssize_t ignored = write(fd, text_, size_);
		(void)ignored;
	}

private:
	char text_[512];
	size_t size_ = 0;
};

int fail(const std::string &what)
{
	return drevla::report("client", what);
}

std::string hex_byte(char c)
{
	constexpr const char *digits = "0123456789abcdef";
	unsigned char b = static_cast<unsigned char>(c);

	return {'0', 'x', digits[b >> 4], digits[b & 0xf]};
}

// where: empty, or the place in the message where sending stopped.
std::string cannot_signal(pid_t server_pid, const std::string &where, int error)
{
	return "cannot signal process " + std::to_string(server_pid) + where + ": "
		+ std::strerror(error);
}

std::string byte_of(size_t position, size_t length)
{
	return "byte " + std::to_string(position) + " of " + std::to_string(length);
}

int usage()
{
	kiv_printf(usage_line);
	return exit_usage;
}

// ---------------------------------------------------------------- checks

// The value of plain decimal digits, at least one, from 1 to INT_MAX; nothing
// for any other text.  Anything else would reach kill() as 0 (the caller's
// own process group), a negative number (-1: every process the user may
// signal; other values: a process group) or a value wrapped around.
std::optional<pid_t> parse_pid(const char *text)
{
	long long value = 0;
	size_t i = 0;

	for (; text[i] >= '0' && text[i] <= '9'; i++) {
		value = value * 10 + (text[i] - '0');
		if (value > INT_MAX)
			return std::nullopt;
	}
	if (i == 0 || text[i] != '\0' || value == 0)
		return std::nullopt;
	return static_cast<pid_t>(value);
}

// Position (from 1) of the first byte that seven bits cannot carry, or 0.
size_t unsendable_byte(const char *msg)
{
	for (size_t i = 0; msg[i] != '\0'; i++) {
		if (static_cast<unsigned char>(msg[i]) >= 0x80)
			return i + 1;
	}
	return 0;
}

constexpr unsigned long long user_signal_bits = 1ULL << (SIGUSR1 - 1) | 1ULL << (SIGUSR2 - 1);

enum class Receiver { handles, does_not, unknown };

// Whether pid takes both user signals, from /proc: both caught (SigCgt), both
// blocked (SigBlk, a receiver taking them with sigwaitinfo), or the process
// sitting inside rt_sigtimedwait (system call 128), during which its blocked
// mask reads without the signals it waits for.  A zombie handles nothing.
Receiver receiver_of(pid_t pid)
{
	std::string dir = "/proc/" + std::to_string(pid);
	std::FILE *status = std::fopen((dir + "/status").c_str(), "r");
	if (status == nullptr)
		return Receiver::unknown;
	unsigned long long blocked = 0;
	unsigned long long caught = 0;
	char state = '?';
	char line[256];
	while (std::fgets(line, sizeof line, status) != nullptr) {
		std::sscanf(line, "State: %c", &state);
		std::sscanf(line, "SigBlk: %llx", &blocked);
		std::sscanf(line, "SigCgt: %llx", &caught);
	}
	std::fclose(status);
	if (state == 'Z' || state == 'X')
		return Receiver::does_not;
	if ((caught & user_signal_bits) == user_signal_bits
		|| (blocked & user_signal_bits) == user_signal_bits)
		return Receiver::handles;
	std::FILE *syscall = std::fopen((dir + "/syscall").c_str(), "r");
	long number = -1;
	if (syscall != nullptr) {
		if (std::fscanf(syscall, "%ld", &number) != 1)
			number = -1;
		std::fclose(syscall);
	}
	return number == 128 ? Receiver::handles : Receiver::does_not;
}

// ---------------------------------------------------------------- interrupts

// Ctrl-C, SIGTERM and SIGHUP let the byte under way finish; a second one ends
// the client at once.  The handlers read these and nothing else.
volatile sig_atomic_t interrupted_by = 0;
volatile sig_atomic_t bytes_sent = 0;
volatile sig_atomic_t in_byte = 0;  // some bits of the current byte have left
size_t message_length = 0;          // set before the handlers are installed

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

const char *signal_name(int sig)
{
	switch (sig) {
	case SIGINT:
		return "SIGINT";
	case SIGTERM:
		return "SIGTERM";
	default:
		return "SIGHUP";
	}
}

Line interrupted_line(int sig)
{
	Line line;
	line << "client: interrupted by " << signal_name(sig) << " after "
	     << static_cast<unsigned long>(bytes_sent) << " of "
	     << static_cast<unsigned long>(message_length)
	     << (message_length == 1 ? " byte" : " bytes") << "; each byte sent is whole";
	return line;
}

void on_interrupt(int sig)
{
	if (interrupted_by == 0) {
		interrupted_by = sig;
		return;
	}
	if (in_byte == 0) {
		interrupted_line(sig).write_to(STDERR_FILENO);
	} else {
		(Line() << "client: interrupted again by " << signal_name(sig) << " in byte "
			<< static_cast<unsigned long>(bytes_sent) + 1 << " of "
			<< static_cast<unsigned long>(message_length)
			<< ": the server's stream is now misaligned")
			.write_to(STDERR_FILENO);
	}
	_exit(exit_signalled + sig);
}

// A signal ignored when the client started (SIGINT of a background job)
// stays ignored.  A failed trace write must stop nothing, so SIGPIPE is
// ignored: the write fails and the bits still go.
void install_interrupt_handlers()
{
	struct sigaction action {};
	action.sa_handler = on_interrupt;
	action.sa_flags = SA_RESTART;
	sigemptyset(&action.sa_mask);
	for (int sig : interrupts)
		sigaddset(&action.sa_mask, sig);
	for (int sig : interrupts) {
		struct sigaction old {};
		if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
			sigaction(sig, &action, nullptr);
	}
	signal(SIGPIPE, SIG_IGN);
}

// ---------------------------------------------------------------- sending

// One second after a signal, the whole second even when a handler cuts the
// wait short: the pace is what keeps two signals of one kind from meeting.
void pause_a_second()
{
	timespec until;
	clock_gettime(CLOCK_MONOTONIC, &until);
	until.tv_sec += 1;
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
	}
}

// The trace line of c, then its seven bits.  False as soon as a signal cannot
// be sent, errno telling why.
bool send_char(pid_t server_pid, char c)
{
	kiv_printf("%c %i ", c, c);
	kiv_putnbrbase(c, "01");
	kiv_putchar('\n');
	for (int mask = 1 << (drevla::protocol_bits - 1); mask != 0; mask >>= 1) {
		int bit = (c & mask) != 0;
		kiv_putnbr(bit);
		if (kill(server_pid, bit ? SIGUSR1 : SIGUSR2) != 0)
			return false;
		in_byte = 1;
		pause_a_second();
	}
	in_byte = 0;
	return true;
}

int send_message(pid_t server_pid, const char *msg)
{
	for (size_t i = 0; i < message_length; i++) {
		if (interrupted_by != 0) {
			interrupted_line(interrupted_by).write_to(STDERR_FILENO);
			return exit_signalled + interrupted_by;
		}
		if (!send_char(server_pid, msg[i])) {
			int error = errno;
			return fail(cannot_signal(server_pid,
				" at " + byte_of(i + 1, message_length), error));
		}
		bytes_sent = static_cast<sig_atomic_t>(i + 1);
	}
	return exit_ok;
}

// On a terminal only: the user is about to wait a second a bit.
void announce(pid_t server_pid, size_t bytes)
{
	if (!isatty(STDERR_FILENO))
		return;
	Line line;
	line << "client: sending " << bytes << (bytes == 1 ? " byte" : " bytes") << " to process "
	     << static_cast<unsigned long>(server_pid) << ", " << bytes * drevla::protocol_bits
	     << " s (" << static_cast<unsigned long>(drevla::protocol_bits) << " s a byte)";
	line.write_to(STDERR_FILENO);
}

// Everything that can be refused, before the first signal: 0 when the
// message may go, the exit status otherwise.
int refusal(const char *pid_text, std::optional<pid_t> server_pid, const char *msg)
{
	if (!server_pid)
		return fail("invalid server pid " + drevla::quoted(pid_text)
			+ ": expected decimal digits from 1 to " + std::to_string(INT_MAX));
	if (size_t at = unsendable_byte(msg); at != 0)
		return fail("byte " + std::to_string(at) + " of the message ("
			+ hex_byte(msg[at - 1]) + ") does not fit in seven bits");
	if (*server_pid == getpid())
		return fail("process " + std::to_string(*server_pid) + " is this client itself");
	if (kill(*server_pid, 0) != 0) {
		int error = errno;
		return fail(cannot_signal(*server_pid, "", error));
	}
	if (receiver_of(*server_pid) == Receiver::does_not)
		return fail("process " + std::to_string(*server_pid)
			+ " does not handle SIGUSR1 and SIGUSR2; they would end it or be lost");
	return exit_ok;
}

}  // namespace

int main(int ac, char **av)
{
	if (ac >= 2 && (std::string_view(av[1]) == "-h" || std::string_view(av[1]) == "--help"))
		return drevla::print(help, exit_ok);
	if (ac >= 2 && std::string_view(av[1]) == "--version")
		return drevla::print_version("client");
	if (ac != 3)
		return usage();
	std::optional<pid_t> server_pid = parse_pid(av[1]);
	if (int status = refusal(av[1], server_pid, av[2]); status != exit_ok)
		return status;
	message_length = std::strlen(av[2]);
	install_interrupt_handlers();
	announce(*server_pid, message_length);
	return send_message(*server_pid, av[2]);
}
