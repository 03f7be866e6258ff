// client: carries a message to a running server, one signal per bit.
//
// Each byte travels as its bits 6 down to 0 (7 to 0 with -8), SIGUSR1 for a
// 1 and SIGUSR2 for a 0; the trace of every byte goes to standard output,
// each bit digit written before its signal leaves.  Each bit is queued with
// a tagged value and the next one leaves once the server has answered it,
// or after a second when it does not answer; with -p, each bit is sent with
// kill and followed by a second's pause, as a plain client does.  Everything that can be
// refused is refused before the first signal, and once a byte has begun it
// is finished: the stream has no framing, so a byte cut short would shift
// every later byte that any client sends to that server.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <chrono>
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

constexpr std::string_view help = R"(usage: ./client [-p] [-8] [server pid] [message]
usage: ./client -h | --help | --version
client carries a message to a running server, one signal a bit: SIGUSR1
for a 1, SIGUSR2 for a 0, bits 6 down to 0 of every byte, highest first.
On standard output it traces every byte: the byte, its value in decimal
and in binary, a newline, then its bit digits, each written just before its
signal leaves.

Each bit is queued with sigqueue and the client waits, at most a second,
for the server's answer before the next: a server that answers takes
thousands of bytes a second, one that does not gets one bit a second, the
pace of the plain protocol.  A bit whose answer does not come from a server
that has answered before is sent again.  On a terminal, standard error
tells which pace applies and, when the trace goes elsewhere, shows the
progress of a transfer longer than a second.

It refuses, before the first signal, a pid that is not decimal digits from
1 to 2147483647, its own pid, a process that does not take both user
signals, and without -8 a byte of 0x80 or more.  Once a byte has begun it
is finished: Ctrl-C, SIGTERM and SIGHUP end the client after the byte under
way, a second one at once.

Options come before the pid; "--" ends them.

Options:
  -p, --plain      the plain protocol: kill, one second after every signal,
                   no answers asked for
  -8, --eight-bit  eight bits a byte, bit 7 first: any byte, UTF-8 text too
                   (decode -8 reads them)
  -h, --help       show this help and exit
      --version    show the version and exit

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

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The plain protocol's pace, and the longest wait for an answer.
constexpr Clock::duration pace = 1s;
// Once a server has answered, a bit it did not answer within this was lost
// (merged with another sender's signal of the same kind): it goes again.
// Well above the stalls of a millisecond or two that cross-core runs see.
constexpr Clock::duration resend_after = 50ms;
constexpr Clock::duration progress_every = 100ms;

struct Options {
	bool plain = false;  // kill, one second after every signal, no answers asked for
	int bits = drevla::protocol_bits;
};

struct Transfer {
	pid_t pid;
	const char *msg;
	Options options;
	bool answered = false;  // the server has answered
	unsigned counter = 0;   // of the next bit, from an unpredictable start
	bool progress = false;  // shown on standard error
	bool progress_shown = false;
	Clock::time_point start = Clock::now();
	Clock::time_point last_progress = start;
};

// A new client must never pass for an earlier one that had the same pid, and
// the server takes a value it saw last from that pid for a repeat.
unsigned first_counter()
{
	unsigned value = 0;
	if (getentropy(&value, sizeof value) != 0) {
		timespec now;
		clock_gettime(CLOCK_REALTIME, &now);
		value = static_cast<unsigned>(now.tv_nsec) ^ static_cast<unsigned>(getpid()) << 12;
	}
	return value;
}

// The tag and the counter of the next signal that asks for an answer.
sigval next_value(Transfer &t)
{
	sigval value{};
	value.sival_int =
		static_cast<int>(drevla::answer_tag | (t.counter++ & drevla::answer_counter_mask));
	return value;
}

timespec to_timespec(Clock::duration d)
{
	auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
	return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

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

// True when the server's answer to value comes within wait: a SIGUSR1 queued
// by pid with that value.  Anything else (a foreign signal, the late answer
// to an earlier bit) is passed over.  SIGUSR1 is blocked since before the
// bit left, so an answer that comes first waits here.
bool await_answer(pid_t pid, int value, Clock::duration wait)
{
	sigset_t answer;
	sigemptyset(&answer);
	sigaddset(&answer, SIGUSR1);
	for (auto deadline = Clock::now() + wait;;) {
		auto left = deadline - Clock::now();
		if (left <= Clock::duration::zero())
			return false;
		timespec ts = to_timespec(left);
		siginfo_t info;
		int sig = sigtimedwait(&answer, &info, &ts);
		if (sig == SIGUSR1 && info.si_code == SI_QUEUE && info.si_pid == pid
			&& info.si_value.sival_int == value)
			return true;
		if (sig < 0 && errno == EAGAIN)
			return false;
	}
}

// The server has stopped answering: still a process that takes the signals?
bool still_there(pid_t pid)
{
	if (kill(pid, 0) != 0)
		return false;
	if (receiver_of(pid) == Receiver::does_not) {
		errno = ESRCH;
		return false;
	}
	return true;
}

// Whether the server answers, asked before the first bit with the probe,
// which no receiver writes as a digit.  A probe can merge with another
// client's, so it goes up to three times.  Without it, a first bit lost in a
// merge could not be told from a receiver that never answers.
bool answers(Transfer &t)
{
	constexpr int tries = 3;
	constexpr Clock::duration wait = 100ms;
	sigval value = next_value(t);
	for (int i = 0; i < tries; i++) {
		if (sigqueue(t.pid, drevla::answer_probe, value) != 0)
			return false;
		if (await_answer(t.pid, value.sival_int, wait))
			return true;
	}
	return false;
}

// One bit, and its answer when the server gives them.  A server that has
// answered before and is silent now lost the bit or is stopped or busy: the
// same value goes again, after resend_after the first time and then once a
// second, as long as the process is there.  A receiver that never answered
// gets each bit once, a second apart.  False when the server cannot be
// signalled, errno telling why.
bool send_bit(Transfer &t, int sig)
{
	if (t.options.plain) {
		if (kill(t.pid, sig) != 0)
			return false;
		pause_a_second();
		return true;
	}
	sigval value = next_value(t);
	for (int attempt = 0;; attempt++) {
		if (sigqueue(t.pid, sig, value) != 0)
			return false;
		Clock::duration wait = t.answered && attempt == 0 ? resend_after : pace;
		if (await_answer(t.pid, value.sival_int, wait)) {
			t.answered = true;
			return true;
		}
		if (!t.answered)
			return true;
		if (!still_there(t.pid))
			return false;
	}
}

void write_text(const std::string &text)
{
	ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
	(void)ignored;
}

std::string bytes_text(size_t n)
{
	return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// x with one decimal.
std::string tenths_text(double x)
{
	long tenths = std::lround(x * 10);
	return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string seconds_text(Clock::duration d)
{
	return tenths_text(std::chrono::duration<double>(d).count()) + " s";
}

// On a terminal only, before the first bit: the user is about to wait a
// second a bit, or the server answers.
void announce(const Transfer &t)
{
	if (!isatty(STDERR_FILENO))
		return;
	std::string line = "client: sending " + bytes_text(message_length) + " to process "
		+ std::to_string(t.pid);
	std::string slow = ", "
		+ std::to_string(message_length * static_cast<size_t>(t.options.bits)) + " s ("
		+ std::to_string(t.options.bits) + " s a byte)";
	if (t.options.plain)
		line += slow;
	else if (t.answered)
		line += ": it answers every bit, so each goes as soon as the one before has "
			"arrived";
	else
		line += slow + ": it does not answer, so one bit a second";
	write_text(line + "\n");
}

// Bytes sent of the total, rate and time left, at most ten times a second,
// once the transfer has taken a second; then one summary line.
void show_progress(Transfer &t, bool done)
{
	auto now = Clock::now();
	if (!t.progress || (done && !t.progress_shown)
		|| (!done && (now - t.start < pace || now - t.last_progress < progress_every)))
		return;
	t.progress_shown = true;
	t.last_progress = now;
	size_t sent = static_cast<size_t>(bytes_sent);
	double seconds = std::chrono::duration<double>(now - t.start).count();
	double rate = sent / seconds;
	std::string rate_text =
		(rate < 10 ? tenths_text(rate) : std::to_string(std::lround(rate))) + " bytes/s";
	if (done) {
		write_text("\rclient: sent " + bytes_text(sent) + " in "
			+ seconds_text(now - t.start) + ", " + rate_text + "\033[K\n");
		return;
	}
	auto left = std::chrono::duration_cast<Clock::duration>(
		std::chrono::duration<double>(rate > 0 ? (message_length - sent) / rate : 0));
	write_text("\rclient: " + std::to_string(sent) + " of " + bytes_text(message_length) + ", "
		+ rate_text + ", " + seconds_text(left) + " left\033[K");
}

// The trace line of c, then its bits, highest first.  With eight bits a
// byte, the trace shows c's value unsigned.  False as soon as a signal
// cannot be sent, errno telling why.
bool send_char(Transfer &t, char c)
{
	int value = t.options.bits == drevla::eight_bits ? static_cast<unsigned char>(c) : c;
	kiv_printf("%c %i ", c, value);
	kiv_putnbrbase(value, "01");
	kiv_putchar('\n');
	for (int mask = 1 << (t.options.bits - 1); mask != 0; mask >>= 1) {
		int bit = (value & mask) != 0;
		kiv_putnbr(bit);
		in_byte = 1;
		if (!send_bit(t, bit ? SIGUSR1 : SIGUSR2))
			return false;
	}
	in_byte = 0;
	return true;
}

int send_message(Transfer &t)
{
	for (size_t i = 0; i < message_length; i++) {
		if (interrupted_by != 0) {
			if (t.progress_shown)
				write_text("\r\033[K");
			interrupted_line(interrupted_by).write_to(STDERR_FILENO);
			return exit_signalled + interrupted_by;
		}
		if (!send_char(t, t.msg[i])) {
			int error = errno;
			if (t.progress_shown)
				write_text("\n");
			return fail(cannot_signal(t.pid, " at " + byte_of(i + 1, message_length),
				error));
		}
		bytes_sent = static_cast<sig_atomic_t>(i + 1);
		show_progress(t, false);
	}
	show_progress(t, true);
	return exit_ok;
}

// Everything that can be refused, before the first signal: 0 when the
// message may go, the exit status otherwise.
int refusal(const char *pid_text, std::optional<pid_t> server_pid, const char *msg,
	const Options &options)
{
	if (!server_pid)
		return fail("invalid server pid " + drevla::quoted(pid_text)
			+ ": expected decimal digits from 1 to " + std::to_string(INT_MAX));
	if (size_t at = unsendable_byte(msg); at != 0 && options.bits == drevla::protocol_bits)
		return fail("byte " + std::to_string(at) + " of the message ("
			+ hex_byte(msg[at - 1])
			+ ") does not fit in seven bits; -8 sends eight bits a byte");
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

// The signalling itself.  With answers, both user signals are blocked before
// the first bit leaves: an answer usually comes before the wait begins.
int transfer(pid_t server_pid, const char *msg, const Options &options)
{
	Transfer t{server_pid, msg, options};
	message_length = std::strlen(msg);
	t.counter = first_counter();
	t.progress = isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO);
	install_interrupt_handlers();
	if (!options.plain) {
		sigset_t user_signals;
		sigemptyset(&user_signals);
		sigaddset(&user_signals, SIGUSR1);
		sigaddset(&user_signals, SIGUSR2);
		sigprocmask(SIG_BLOCK, &user_signals, nullptr);
		t.answered = answers(t);
	}
	announce(t);
	return send_message(t);
}

}  // namespace

// Leading arguments that are options exactly as written; the first other one
// (or the one after "--") is the pid, so that a message may begin with "-".
int main(int ac, char **av)
{
	Options options;
	int first = 1;
	for (; first < ac; first++) {
		std::string_view arg = av[first];
		if (arg == "-h" || arg == "--help")
			return drevla::print(help, exit_ok);
		if (arg == "--version")
			return drevla::print_version("client");
		if (arg == "-p" || arg == "--plain") {
			options.plain = true;
		} else if (arg == "-8" || arg == "--eight-bit") {
			options.bits = drevla::eight_bits;
		} else {
			first += arg == "--";
			break;
		}
	}
	if (ac - first != 2)
		return usage();
	const char *pid_text = av[first];
	const char *msg = av[first + 1];
	std::optional<pid_t> server_pid = parse_pid(pid_text);
	if (int status = refusal(pid_text, server_pid, msg, options); status != exit_ok)
		return status;
	return transfer(*server_pid, msg, options);
}
