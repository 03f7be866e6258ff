// The words of every line the client writes on standard error, and the one
// way it says what went wrong: "client: " and the words, one line.  The
// checks, the transport and the display decide which line and when; the
// words are here and nowhere else.
//
// Lines that end the client are returned as text for fail.  Lines the
// display builds (the progress, the notices, the lines written by a signal
// handler) are appended to a drevla::Line, which allocates nothing, after
// whatever the display writes first; they begin with said().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "drevla.h"
#include "link.hpp"
#include "message.hpp"
#include "names.hpp"
#include "pace.hpp"
#include "receiver.hpp"
#include "refusal.hpp"

namespace client {

// "client: " and what, on standard error, one line; status 1.
int fail(std::string_view what);
// "client: ", the start of every line of the display.
drevla::Line &said(drevla::Line &line);

// ------------------------------------------------------------ command line

// A message operand beside -f.
std::string message_and_file();
// More than two operands without -f: a message that the shell split.
std::string unquoted_message();
// Too many operands, one after the pid an option: "option '-q' after the
// pid: options come before it".
std::string option_after_operands(std::string_view option);

// With --to: anything but the message alone, or with -f nothing.
std::string name_and_operands();
// With --list: an operand.
std::string list_and_operands();

// ---------------------------------------------------------------- refusals

// No live server holds name: there is no such name (absent), its server
// has ended (ended, pid its), or its entry is not one a server writes.
std::string no_server_named(std::string_view name, names::Found::Kind why = names::Found::absent,
	pid_t pid = 0);

// Why the request is refused, before the first signal.
std::string refused(const Refusal &refusal);
// Why the message of file name was not read.
std::string unread(const Message &message, std::string_view name);
// The notice of a FIFO no process has opened for writing yet.
drevla::Line &waiting_for_writer(drevla::Line &line, std::string_view name);

// ---------------------------------------------------------------- transport

// " at byte 2 of 3": where in the message sending stopped; past the last
// byte, " after the last byte".
std::string at_byte(std::size_t position, std::size_t length);
// Why process pid left the question unanswered, as /proc shows it, and
// what to do.  takes_questions: it takes the question as a server does, so
// that nothing but the wait tells why it did not answer.
std::string silent(pid_t pid, Silence why, bool takes_questions);
// The server cannot be signalled where (" at byte 2 of 3", " before the
// first byte"), after the question or a bit went: "server gone" when it has
// ended, "cannot signal process N" and the system's reason otherwise.
std::string unreachable(pid_t pid, std::string_view where, int error);
// The server answered a bit busy: another client holds it now.
std::string lost_turn(pid_t pid, std::string_view where);
// The hand-back had no answer: gone (error telling why) or unanswered.
std::string not_confirmed(pid_t pid, Ending ending, int error);

// ---------------------------------------------------------------- display

// Whom the client waits for: holder, or 0 when the server named none;
// stopped, a holder /proc shows stopped.
drevla::Line &waiting_for(drevla::Line &line, pid_t holder, bool stopped);
// A process that takes the question as a server does has not answered yet.
std::string awaiting_answer(pid_t pid);
// A transfer held up where (" at byte 2 of 3"): what /proc shows; plain:
// and that nothing is sent meanwhile.
std::string stalled(pid_t pid, std::string_view where, Silence why, bool plain);
// The end of such a stall: the server answers again; plain, the receiver
// goes on.
std::string answers_again(pid_t pid, bool plain);
// The announcement once the server is this client's: the answered
// protocol, or the plain one at seconds_a_byte.
drevla::Line &sending(drevla::Line &line, std::size_t length, pid_t server);
drevla::Line &sending_plain(drevla::Line &line, std::size_t length, pid_t server,
	long seconds_a_byte);
// "3 of 10 bytes, 2.5 bytes/s, 2.8 s left".
drevla::Line &progress(drevla::Line &line, std::size_t sent, std::size_t length,
	double bytes_a_second);
// "sent 10 bytes in 4.0 s, 2.5 bytes/s".
drevla::Line &summary(drevla::Line &line, std::size_t sent, double seconds);

// ---------------------------------------------------------------- interrupts
// Safe in a signal handler.  byte: the byte under way, from 1.

drevla::Line &finishing(drevla::Line &line, unsigned long byte, std::size_t length);
// plain: of the plain protocol, whose bits of that byte stay sent.
drevla::Line &interrupted_again(drevla::Line &line, const char *signal, unsigned long byte,
	std::size_t length, bool plain);
drevla::Line &interrupted(drevla::Line &line, const char *signal, unsigned long sent,
	std::size_t length);

}  // namespace client
