// A client of the acknowledged protocol that does one step at a time, as a
// test tells it on standard input, and says on standard output what came
// back: the tests of the server drive several of them at once.
//
//   protocol_sender SERVER_PID      then one command a line:
//     ask Q [N]     SIGURG, message_tag | Q: a message of seven-bit bytes,
//                   of N bytes (the value's upper half; 0 when not given)
//     ask8 Q [N]    SIGURG, eight_bit_question_tag | Q: of eight-bit bytes
//     bit D V       SIGUSR1 (D = 1) or SIGUSR2 (D = 0), message_tag | V
//     release R [E] SIGURG, hand_back_tag | R, E the upper half (1: ended
//                   early; 0 when not given)
//     bits V DIGITS one bit a digit ("0101..."), valued V, V+1, ..., each
//                   sent once the one before has been answered
//     kill D        SIGUSR1 or SIGUSR2 with kill(), nothing awaited
//     wait [MS]     nothing sent; the next answer, within MS ms (300)
//   A "+" in front of ask, ask8, bit or release sends it again every 100 ms until
//   it is answered (within 30 s).  Each command writes one line: "usr1 V"
//   or "usr2 V" (the answer's value in hex), with " after N" for "+" (the
//   sendings it took), "none" (no answer within 300 ms, the time of "+" or
//   the time of wait), "sent", or "error: ..." for a command it does not know or a
//   signal it could not send; for bits, the answer to its last bit, or the
//   line of the first that was not answered with " at V" after it.  As a client does, it takes for
//   an answer only a signal queued by the server's pid that is either a SIGUSR2 or a SIGUSR1 with
//   the value of the signal answered (for wait, that of the last question); anything else is passed
//   over.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "drevla.h"
#include "protocol.h"

namespace {

pid_t server = 0;
int last_question = 0;  // the value of the last ask, which wait awaits

struct Step {
	int sig = 0;
	int value = 0;
	bool queued = true;
	bool until_answered = false;
	long wait_ms = 300;
	std::uint32_t upper = 0;
};

void say(const std::string &line)
{
	std::string text = line + "\n";
	ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
	(void)ignored;
}

std::string hex(int value)
{
	char text[16];
	std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
	return text;
}

// The next answer of the server to awaited within ms, as the line says it;
// "" if none.
std::string answer_within(int awaited, long ms)
{
	sigset_t answers;
	sigemptyset(&answers);
	sigaddset(&answers, SIGUSR1);
	sigaddset(&answers, SIGUSR2);
	timespec end;
	clock_gettime(CLOCK_MONOTONIC, &end);
	end.tv_sec += ms / 1000;
	end.tv_nsec += ms % 1000 * 1000000;
	if (end.tv_nsec >= 1000000000) {
		end.tv_sec++;
		end.tv_nsec -= 1000000000;
	}
	for (;;) {
		timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		long left_ns =
			(end.tv_sec - now.tv_sec) * 1000000000L + (end.tv_nsec - now.tv_nsec);
		if (left_ns <= 0)
			return "";
		timespec left = {left_ns / 1000000000L, left_ns % 1000000000L};
		siginfo_t info;
		int sig = sigtimedwait(&answers, &info, &left);
		if (sig > 0 && info.si_code == SI_QUEUE && info.si_pid == server
			&& (sig == SIGUSR2 || info.si_value.sival_int == awaited))
			return (sig == SIGUSR1 ? "usr1 " : "usr2 ") + hex(info.si_value.sival_int);
	}
}

bool send(const Step &s)
{
	if (!s.queued)
		return kill(server, s.sig) == 0;
	return sigqueue(server, s.sig, protocol::with_upper(s.value, s.upper)) == 0;
}

std::string run(const Step &s)
{
	if (s.sig == 0) {
		std::string got = answer_within(last_question, s.wait_ms);
		return got.empty() ? "none" : got;
	}
	if (s.sig == protocol::question_signal
		&& (protocol::is_message_value(s.value)
			|| protocol::is_eight_bit_question(s.value)))
		last_question = s.value;
	constexpr long resend_ms = 100;
	constexpr int most = 300;
	for (int sent = 1; sent <= most; sent++) {
		if (!send(s))
			return std::string("error: ") + std::strerror(errno);
		if (!s.queued)
			return "sent";
		std::string got = answer_within(s.value, s.until_answered ? resend_ms : s.wait_ms);
		if (!got.empty())
			return s.until_answered ? got + " after " + std::to_string(sent) : got;
		if (!s.until_answered)
			break;
	}
	return "none";
}

// "bits V DIGITS": each digit a bit step, until one is not answered.
std::string run_bits(unsigned v, const std::string &digits)
{
	std::string got = "none";
	for (char d : digits) {
		Step s{d == '1' ? SIGUSR1 : SIGUSR2, protocol::tagged(protocol::message_tag, v)};
		got = run(s);
		if (got.rfind("usr1 ", 0) != 0 || got.substr(5) != hex(s.value))
			return got + " at " + std::to_string(v);
		v++;
	}
	return got;
}

// A command line as a step; false when it is none the program knows.
bool parse(std::string line, Step &s)
{
	s = Step{};
	if (line.starts_with("+")) {
		s.until_answered = true;
		line.erase(0, 1);
	}
	char word[16] = {};
	unsigned a = 0;
	unsigned b = 0;
	int n = std::sscanf(line.c_str(), "%15s %u %u", word, &a, &b);
	std::string w = word;
	int digit_sig = a == 1 ? SIGUSR1 : SIGUSR2;
	std::uint32_t upper = n == 3 ? b : 0;
	if (w == "ask" && (n == 2 || n == 3))
		s = {protocol::question_signal, protocol::tagged(protocol::message_tag, a), true,
			s.until_answered, 300, upper};
	else if (w == "ask8" && (n == 2 || n == 3))
		s = {protocol::question_signal,
			protocol::tagged(protocol::eight_bit_question_tag, a), true,
			s.until_answered, 300, upper};
	else if (w == "release" && (n == 2 || n == 3))
		s = {protocol::question_signal, protocol::tagged(protocol::hand_back_tag, a), true,
			s.until_answered, 300, upper};
	else if (w == "bit" && n == 3 && a <= 1)
		s = {digit_sig, protocol::tagged(protocol::message_tag, b), true, s.until_answered};
	else if (w == "kill" && n == 2 && a <= 1)
		s = {digit_sig, 0, false};
	else if (w == "wait" && n <= 2)
		s.wait_ms = n == 2 ? static_cast<long>(a) : 300;
	else
		return false;
	return true;
}

bool read_line(std::string &line)
{
	line.clear();
	char c;
	ssize_t n;
	while ((n = read(STDIN_FILENO, &c, 1)) == 1 && c != '\n')
		line += c;
	return n == 1 || !line.empty();
}

}  // namespace

int main(int ac, char **av)
{
	if (ac != 2 || (server = static_cast<pid_t>(std::atoi(av[1]))) <= 0) {
		std::fprintf(stderr, "usage: protocol_sender SERVER_PID\n");
		return 2;
	}
	sigset_t answers;
	sigemptyset(&answers);
	sigaddset(&answers, SIGUSR1);
	sigaddset(&answers, SIGUSR2);
	sigprocmask(SIG_BLOCK, &answers, nullptr);
	std::string line;
	while (read_line(line)) {
		Step s;
		unsigned v = 0;
		char digits[65536];
		if (std::sscanf(line.c_str(), "bits %u %65535[01]", &v, digits) == 2)
			say(run_bits(v, digits));
		else
			say(parse(line, s) ? run(s) : "error: unknown command '" + line + "'");
	}
	return 0;
}
