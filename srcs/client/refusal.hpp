// Everything the client refuses before its first signal, and the one way
// it says what went wrong: a line "client: ..." on standard error.  A
// process that does not answer the question is refused in the same words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "command_line.hpp"
#include "link.hpp"
#include "receiver.hpp"

namespace client {

// The line on standard error; status 1.
int fail(std::string_view what);

// " at byte 2 of 3": where in the message sending stopped.
std::string at_byte(std::size_t position, std::size_t length);

// Position (from 1) of the first byte that seven bits cannot carry, or 0.
std::size_t unsendable_byte(std::string_view message);

// 0 when the message may go, read into message; the exit status otherwise,
// its line written.
int refusal(const Request &request, std::string &message);

// Why process pid left the question unanswered, as /proc shows it, and
// what to do.  takes_questions: it takes the question as a server does,
// so that nothing but the wait tells why it did not answer.
std::string silent(pid_t pid, Silence why, bool takes_questions);

// A transfer held up where (" at byte 2 of 3"): what /proc shows; plain:
// the process is stopped, and nothing is sent meanwhile.
std::string stalled_line(pid_t pid, std::string_view where, Silence why, bool plain);
// The end of such a stall.
std::string answers_again_line(pid_t pid);
// A process that takes the question as a server does has not answered yet.
std::string awaiting_answer(pid_t pid);

// "cannot signal process N" where: empty before the first signal, or the
// place in the message where sending stopped (" at byte 2 of 3"); then the
// system's reason.  A server gone after the first signal is said so
// instead.  Status 1, its line written.
int signal_failed(pid_t pid, std::string_view where, int error);

// The server answered a bit busy: another client holds it now.
std::string lost_turn(pid_t pid, std::string_view where);

}  // namespace client
