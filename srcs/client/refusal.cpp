#include "refusal.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>

#include "message.hpp"
#include "receiver.hpp"

namespace client {

namespace {

std::string hex_byte(char c)
{
	auto b = static_cast<unsigned char>(c);
	return {'0', 'x', drevla::hex_digits[b >> 4], drevla::hex_digits[b & 0xf]};
}

std::string what_shows(Silence why)
{
	switch (why) {
	case Silence::stopped:
		return "it is stopped";
	case Silence::writing:
		return "it is blocked writing its output";
	case Silence::queue_full:
		return "the signal queue of its user is full";
	case Silence::own_queue_full:
		return "the signal queue of this client is full";
	case Silence::unknown:
		break;
	}
	return "";
}

// "5 s": a wait in whole seconds.
std::string in_seconds(Clock::duration wait)
{
	return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s";
}

std::string no_answer_within(Clock::duration wait)
{
	return "no answer within " + in_seconds(wait);
}

// "cannot signal process N" where, then the system's reason.
std::string cannot_signal(pid_t pid, std::string_view where, int error)
{
	return "cannot signal process " + std::to_string(pid) + std::string(where) + ": "
		+ drevla::reason(error);
}

}  // namespace

int fail(std::string_view what)
{
	return drevla::report("client", what);
}

std::string at_byte(std::size_t position, std::size_t length)
{
	return " at byte " + std::to_string(position) + " of " + std::to_string(length);
}

std::size_t unsendable_byte(std::string_view message)
{
	for (std::size_t i = 0; i < message.size(); i++) {
		if (static_cast<unsigned char>(message[i]) >= protocol::seven_bit_limit)
			return i + 1;
	}
	return 0;
}

// The pid first, then the message, then the process itself.  Without the
// plain protocol, whether the process is a server is for its answer to the
// question to tell; /proc cannot tell a server from a program that catches
// the user signals for its own purposes.
int refusal(const Request &request, std::string &message)
{
	if (!request.pid)
		return fail("invalid server pid " + drevla::quoted(request.pid_text)
			+ ": expected decimal digits from 1 to " + std::to_string(INT_MAX));
	pid_t pid = *request.pid;
	Message loaded = load_message(request);
	if (!loaded.error.empty())
		return fail(loaded.error);
	message = std::move(loaded.bytes);
	std::size_t at = unsendable_byte(message);
	if (at != 0 && request.options.bits == protocol::seven_bits)
		return fail("byte " + std::to_string(at) + " of the message ("
			+ hex_byte(message[at - 1])
			+ ") does not fit in seven bits; -8 sends eight bits a byte");
	if (pid == getpid())
		return fail("process " + std::to_string(pid) + " is this client itself");
	if (kill(pid, 0) != 0)
		return signal_failed(pid, "", errno);
	if (request.options.plain && receiver_of(pid) == Receiver::does_not)
		return fail("process " + std::to_string(pid)
			+ " does not handle SIGUSR1 and SIGUSR2; they would end it or be lost");
	return drevla::exit_ok;
}

std::string silent(pid_t pid, Silence why, bool takes_questions)
{
	std::string p = std::to_string(pid);
	std::string head = "process " + p + " does not answer: " + what_shows(why);
	switch (why) {
	case Silence::stopped:
		return head + "; if it is a paused server, continue it (kill -CONT " + p
			+ ") and try again";
	case Silence::writing:
		return head + "; if it is a server, its output is not being read (a full pipe?)";
	case Silence::queue_full:
		return head
			+ ", so the question reached it without its value; try again once the "
			  "queue has room";
	case Silence::own_queue_full:
		return head
			+ ", so the answer cannot reach it with its value; try again once the "
			  "queue has room";
	case Silence::unknown:
		break;
	}
	if (takes_questions)
		return head + no_answer_within(answer_patience);
	return head
		+ "it is no server of this kind; for a receiver of the plain protocol, use --plain";
}

std::string stalled_line(pid_t pid, std::string_view where, Silence why, bool plain)
{
	std::string p = "process " + std::to_string(pid);
	if (plain)
		return p + " is stopped" + std::string(where) + "; nothing goes until it is continued";
	std::string shown = what_shows(why);
	return p + " does not answer" + std::string(where) + ": "
		+ (shown.empty() ? no_answer_within(stall_after) : shown);
}

std::string answers_again_line(pid_t pid)
{
	return "process " + std::to_string(pid) + " answers again";
}

std::string awaiting_answer(pid_t pid)
{
	return "waiting for process " + std::to_string(pid) + " to answer (up to "
		+ in_seconds(answer_patience) + ")";
}

int signal_failed(pid_t pid, std::string_view where, int error)
{
	if (error == ESRCH && !where.empty())
		return fail("server gone" + std::string(where) + ": process " + std::to_string(pid)
			+ " has ended");
	return fail(cannot_signal(pid, where, error));
}

std::string lost_turn(pid_t pid, std::string_view where)
{
	return "process " + std::to_string(pid) + " answered busy" + std::string(where)
		+ ": it serves another client now, and this message is cut there";
}

}  // namespace client
