#include "interrupts.hpp"

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "wording.hpp"

namespace client::interrupts {

namespace {

// What the handlers read, and nothing else; length and notice are set
// before the handlers are installed.
volatile sig_atomic_t interrupted_by = 0;
volatile sig_atomic_t bytes_sent = 0;
volatile sig_atomic_t in_byte = 0;  // the first bit of the current byte is on its way
std::size_t message_length = 0;
bool plain_protocol = false;
const char *notice_start = nullptr;

constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};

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

unsigned long sent()
{
	return static_cast<unsigned long>(bytes_sent);
}

// The default action of sig, taken now: the parent sees a death by sig, so
// that a shell loop or make stops as well.  Safe in a handler, where sig is
// blocked until the mask lets it in.
[[noreturn]] void die_by(int sig)
{
	struct sigaction action {};
	action.sa_handler = SIG_DFL;
	sigemptyset(&action.sa_mask);
	sigaction(sig, &action, nullptr);
	raise(sig);
	sigset_t only;
	sigemptyset(&only);
	sigaddset(&only, sig);
	sigprocmask(SIG_UNBLOCK, &only, nullptr);
	_exit(128 + sig);  // not reached: the signal's default is to end the process
}

// The first signal only notes itself and returns: errno, which the notice's
// write may change, belongs to the interrupted code and is given back.
void on_interrupt(int sig)
{
	if (interrupted_by == 0) {
		int saved = errno;
		interrupted_by = sig;
		if (notice_start != nullptr && in_byte != 0) {
			drevla::Line line;
			line << notice_start;
			finishing(line, sent() + 1, message_length).write_line(STDERR_FILENO);
		}
		errno = saved;
		return;
	}
	if (in_byte == 0)
		end_by(sig);
	drevla::Line line;
	interrupted_again(line, signal_name(sig), sent() + 1, message_length, plain_protocol)
		.write_line(STDERR_FILENO);
	die_by(sig);
}

}  // namespace

void install(std::size_t length, bool plain, const char *notice)
{
	message_length = length;
	plain_protocol = plain;
	notice_start = notice;
	struct sigaction action {};
	action.sa_handler = on_interrupt;
	action.sa_flags = SA_RESTART;
	sigemptyset(&action.sa_mask);
	for (int sig : signals)
		sigaddset(&action.sa_mask, sig);
	for (int sig : signals) {
		struct sigaction old {};
		if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
			sigaction(sig, &action, nullptr);
	}
	signal(SIGPIPE, SIG_IGN);
}

void byte_begins()
{
	in_byte = 1;
}

void byte_done()
{
	in_byte = 0;
	bytes_sent = bytes_sent + 1;
}

int pending()
{
	return interrupted_by;
}

void end_by(int sig)
{
	drevla::Line line;
	interrupted(line, signal_name(sig), sent(), message_length).write_line(STDERR_FILENO);
	die_by(sig);
}

}  // namespace client::interrupts
