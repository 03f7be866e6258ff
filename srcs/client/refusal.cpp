#include "refusal.hpp"

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "protocol.h"

namespace client {

namespace {

Refusal refusal_of(Refusal::Kind kind, pid_t pid)
{
	Refusal refusal;
	refusal.kind = kind;
	refusal.pid = pid;
	return refusal;
}

// Position (from 1) of the first byte that seven bits cannot carry, or 0.
std::size_t unsendable_byte(std::string_view message)
{
	for (std::size_t i = 0; i < message.size(); i++) {
		if (static_cast<unsigned char>(message[i]) >= protocol::seven_bit_limit)
			return i + 1;
	}
	return 0;
}

// What /proc shows of the process.  The user signals would end one that does
// not take them, or be lost (init, a kernel thread, a zombie).  Without the
// plain protocol, whether a process is a server is for its answer to the
// question to tell, since /proc cannot tell a server from a program that
// catches the user signals for its own purposes; but one that cannot take
// the question is sent nothing, and one held up would leave it unanswered.
Refusal check_receiver(pid_t pid, bool plain)
{
	drevla::ProcessFacts facts = drevla::read_process(pid);
	if (drevla::judge(facts) == drevla::Receiver::does_not)
		return refusal_of(Refusal::not_a_receiver, pid);
	if (plain)
		return {};
	if (!could_be_server(facts))
		return refusal_of(Refusal::plain_receiver, pid);
	Refusal refusal;
	if (Silence why = held_up(facts); why != Silence::unknown) {
		refusal = refusal_of(Refusal::held_up, pid);
		refusal.why = why;
	}
	return refusal;
}

}  // namespace

Refusal check_pid(const Request &request)
{
	Refusal refusal;
	if (!request.pid && !request.name) {
		refusal.kind = Refusal::invalid_pid;
		refusal.pid_text = request.pid_text;
	}
	return refusal;
}

// The message first, then the process: that it may be signalled, then what
// /proc shows of it.
Refusal check_sending(const Request &request, std::string_view message)
{
	pid_t pid = *request.pid;
	std::size_t at = unsendable_byte(message);
	if (at != 0 && request.options.width == protocol::seven_bits) {
		Refusal refusal = refusal_of(Refusal::unsendable_byte, pid);
		refusal.at = at;
		refusal.byte = static_cast<unsigned char>(message[at - 1]);
		return refusal;
	}
	if (pid == getpid())
		return refusal_of(Refusal::own_pid, pid);
	if (kill(pid, 0) != 0) {
		int error = errno;
		Refusal refusal = refusal_of(Refusal::unsignalled, pid);
		refusal.error = error;
		return refusal;
	}
	return check_receiver(pid, request.options.plain);
}

}  // namespace client
