#include "protocol.h"
#include "refusal.hpp"

#include <cerrno>
#include <csignal>
#include <unistd.h>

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

// The message first, then the process.  Without the plain protocol, whether
// the process is a server is for its answer to the question to tell; /proc
// cannot tell a server from a program that catches the user signals for its
// own purposes.
Refusal check_sending(const Request &request, std::string_view message)
{
	pid_t pid = *request.pid;
	std::size_t at = unsendable_byte(message);
	if (at != 0 && request.options.bits == protocol::seven_bits) {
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
	if (request.options.plain && drevla::receiver_of(pid) == drevla::Receiver::does_not)
		return refusal_of(Refusal::not_a_receiver, pid);
	return {};
}

}  // namespace client
