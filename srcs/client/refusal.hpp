// What the client refuses before its first signal, decided and not said:
// each check gives a Refusal, which wording.hpp puts into words.
#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

#include "command_line.hpp"
#include "receiver.hpp"

namespace client {

struct Refusal {
	enum Kind {
		none,             // the message may go
		invalid_pid,      // the pid operand is not decimal digits from 1 to INT_MAX
		unsendable_byte,  // without -8, a byte that seven bits cannot carry
		own_pid,          // the pid is this client's own
		unsignalled,      // the process cannot be signalled, error telling why
		not_a_receiver,   // a process that does not take both user signals
		plain_receiver,   // without -p, one that takes them but cannot take the question
		held_up,          // without -p, one /proc shows stopped or blocked writing
	};
	Kind kind = none;
	std::string_view pid_text;  // invalid_pid: the operand as given
	pid_t pid = 0;
	std::size_t at = 0;              // unsendable_byte: its position, from 1
	unsigned char byte = 0;          // unsendable_byte: its value
	int error = 0;                   // unsignalled: errno
	Silence why = Silence::unknown;  // held_up: what holds it up

	explicit operator bool() const { return kind != none; }
};

// The pid operand, before the message is read.
Refusal check_pid(const Request &request);

// The message, then the process itself; the pid was checked.
Refusal check_sending(const Request &request, std::string_view message);

}  // namespace client
