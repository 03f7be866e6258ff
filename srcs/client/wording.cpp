/*
 * Puts into words what the client says: refusals, waits, progress, stalls and interruptions. One
 * group of functions returns a std::string without the program name; the other appends to the
 * caller's drevla::Line, beginning with said, and returns that line for chaining. The wording is
 * chosen by the kind, the cause or the errno passed in, and helpers in the unnamed namespace
 * supply the phrases that several messages share. Apart from fail, which hands its text to
 * drevla::report, the functions only build text and leave writing it to the caller.
 */
#include "wording.hpp"

#include <cerrno>
#include <climits>
#include <cmath>
#include <unistd.h>

namespace client {

namespace {

std::string process(pid_t pid)
{
	return "process " + std::to_string(pid);
}

// "cannot signal process N" where: empty, or the place in the message where
// sending stopped (" at byte 2 of 3"); then the system's reason.
std::string cannot_signal(pid_t pid, std::string_view where, int error)
{
	return "cannot signal " + process(pid) + std::string(where) + ": " + drevla::reason(error);
}

// x with one decimal.
drevla::Line &tenths(drevla::Line &line, double x)
{
	// Rounding comes before the split, so a carry reaches the whole part: 2.96 becomes 30 and
	// prints as 3.0. x must not be negative, or the remainder would print a minus sign of its own
	// after the point.
	long t = std::lround(x * 10);
	return line << t / 10 << "." << t % 10;
}

drevla::Line &rate(drevla::Line &line, double bytes_a_second)
{
	// The choice is made before rounding: 9.96 still takes the first branch and prints as 10.0,
	// while 10.4 prints as 10.
	if (bytes_a_second < 10)
		tenths(line, bytes_a_second);
	else
		line << std::lround(bytes_a_second);
	return line << " bytes/s";
}

// What /proc shows of a process that does not answer; empty when nothing
// shows why.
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
	// The cast drops any fraction: 5s reads "5 s", but a wait of 1500ms would read "1 s".
	return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count())
		+ " s";
}

std::string no_answer_within(Clock::duration wait)
{
	return "no answer within " + in_seconds(wait);
}

std::string no_server()
{
	return "it is no server of this kind; for a receiver of the plain protocol, use --plain";
}

// What /proc shows of a process that cannot answer, and what to do; empty
// when it shows nothing.
std::string explained(pid_t pid, Silence why)
{
	// The causes below add advice to this phrase; for unknown it is empty and is returned as it
	// is.
	std::string shown = what_shows(why);
	switch (why) {
	case Silence::stopped:
		return shown + "; if it is a paused server, continue it (kill -CONT "
			+ std::to_string(pid) + ") and try again";
	case Silence::writing:
		return shown + "; if it is a server, its output is not being read (a full pipe?)";
	case Silence::queue_full:
		return shown
			+ ", so the question reached it without its value; try again once the "
			  "queue has room";
	case Silence::own_queue_full:
		return shown
			+ ", so the answer cannot reach it with its value; try again once the "
			  "queue has room";
	case Silence::unknown:
		break;
	}
	return shown;
}

// "byte 2 of 3".
drevla::Line &byte_of(drevla::Line &line, unsigned long byte, std::size_t length)
{
	return line << "byte " << byte << " of " << length;
}

}  // namespace

int fail(std::string_view what)
{
	// The result serves callers as the client's exit status, so a refusal can be told and returned
	// in one statement.
	return drevla::report(what);
}

drevla::Line &said(drevla::Line &line)
{
	return line << drevla::program_name() << ": ";
}

std::string message_and_file()
{
	return "a message and -f together: give one of them";
}

std::string unquoted_message()
{
	return "a message with spaces must be quoted, as one argument";
}

std::string option_after_operands(std::string_view option)
{
	return "option " + drevla::quoted(option) + " after the pid: options come before it";
}

std::string name_and_operands()
{
	return "with --to, the message is the only operand, and with -f there is none";
}

std::string list_and_operands()
{
	return "--list takes no operand";
}

std::string no_server_named(std::string_view name, names::Found::Kind why, pid_t pid)
{
	std::string line = "no server named " + std::string(name);
	// pid is used in this case alone; a name that is neither ended nor garbled gets the bare
	// sentence.
	if (why == names::Found::ended)
		return line + ": its server, " + process(pid) + ", has ended";
	if (why == names::Found::garbled)
		return line + ": its entry is not one a server writes";
	return line;
}

std::string refused(const Refusal &refusal)
{
	// The fields read in each case are those its kind fills in; none gives an empty string.
	switch (refusal.kind) {
	case Refusal::invalid_pid:
		return "invalid server pid " + drevla::quoted(refusal.pid_text)
			+ ": expected decimal digits from 1 to " + std::to_string(INT_MAX);
	case Refusal::unsendable_byte:
		return "byte " + std::to_string(refusal.at) + " of the message (0x"
			+ drevla::hex_byte(refusal.byte)
			+ ") does not fit in seven bits; -8 sends eight bits a byte";
	case Refusal::own_pid:
		return process(refusal.pid) + " is this client itself";
	case Refusal::unsignalled:
		return cannot_signal(refusal.pid, "", refusal.error);
	case Refusal::not_a_receiver:
		return process(refusal.pid)
			+ " does not handle SIGUSR1 and SIGUSR2; they would end it or be lost";
	case Refusal::plain_receiver:
		return process(refusal.pid)
			+ " does not take the question (SIGURG): " + no_server();
	case Refusal::held_up:
		return process(refusal.pid)
			+ " cannot answer: " + explained(refusal.pid, refusal.why);
	case Refusal::none:
		break;
	}
	return "";
}

std::string unread(const Message &message, std::string_view name)
{
	if (message.fault == Message::too_long)
		return drevla::shown_name(name) + ": message longer than "
			+ std::to_string(message_limit) + " bytes";
	// Every other fault ends here, so error must hold an errno; running out of memory arrives as
	// ENOMEM.
	return "cannot read " + drevla::shown_name(name) + ": " + drevla::reason(message.error);
}

drevla::Line &waiting_for_writer(drevla::Line &line, std::string_view name)
{
	return said(line) << "waiting for a writer to open " << drevla::shown_name(name);
}

std::string at_byte(std::size_t position, std::size_t length)
{
	// Positions count from 1, so for a message of 3 bytes, 4 means the bytes are all sent and the
	// hand-back is under way. Both results begin with a space because callers append them straight
	// to other words.
	if (position > length)
		return " after the last byte";
	return " at byte " + std::to_string(position) + " of " + std::to_string(length);
}

std::string silent(pid_t pid, Silence why, bool takes_questions)
{
	std::string head = process(pid) + " does not answer: ";
	// A cause that /proc shows goes before takes_questions, which only decides between a timeout
	// and "no server" when the cause is unknown.
	if (why != Silence::unknown)
		return head + explained(pid, why);
	return head + (takes_questions ? no_answer_within(answer_patience) : no_server());
}

std::string unreachable(pid_t pid, std::string_view where, int error)
{
	// ESRCH means that no such process exists, so the line says it has ended; another error, such
	// as EPERM, keeps the system's reason.
	if (error == ESRCH)
		return "server gone" + std::string(where) + ": " + process(pid) + " has ended";
	return cannot_signal(pid, where, error);
}

std::string lost_turn(pid_t pid, std::string_view where)
{
	return process(pid) + " answered busy" + std::string(where)
		+ ": it serves another client now, and this message is cut there";
}

std::string not_confirmed(pid_t pid, Ending ending, int error)
{
	std::string head = "the server did not confirm the end of the message: ";
	// error is not looked at for an unanswered ending, where no failed call explains the silence;
	// for the other endings it must be the errno of the failure.
	if (ending == Ending::unanswered)
		return head + no_answer_within(answer_patience);
	if (error == ESRCH)
		return head + process(pid) + " has ended";
	return head + cannot_signal(pid, "", error);
}

drevla::Line &waiting_for(drevla::Line &line, pid_t holder, bool stopped)
{
	said(line) << "waiting: ";
	// A holder of 0 or less is no single process's pid, so the line speaks of another client
	// instead.
	if (holder > 0)
		line << "process " << holder;
	else
		line << "another client";
	return line << (stopped ? " holds this server and is stopped"
				: " is sending to this server");
}

std::string awaiting_answer(pid_t pid)
{
	return "waiting for " + process(pid) + " to answer (up to " + in_seconds(answer_patience)
		+ ")";
}

std::string stalled(pid_t pid, std::string_view where, Silence why, bool plain)
{
	// The plain protocol has no answers to miss, so the line tells what holds the process up; a
	// cause other than writing is worded as stopped.
	if (plain && why == Silence::writing)
		return process(pid) + " is blocked writing its output" + std::string(where)
			+ "; nothing goes until its output is read";
	if (plain)
		return process(pid) + " is stopped" + std::string(where)
			+ "; nothing goes until it is continued";
	std::string shown = what_shows(why);
	// An unknown cause leaves shown empty, and the line falls back on the time waited: with
	// stall_after at 2s, "no answer within 2 s".
	return process(pid) + " does not answer" + std::string(where) + ": "
		+ (shown.empty() ? no_answer_within(stall_after) : shown);
}

std::string answers_again(pid_t pid, bool plain)
{
	return process(pid) + (plain ? " goes on, and so do the bits" : " answers again");
}

drevla::Line &sending(drevla::Line &line, std::size_t length, pid_t server)
{
	return said(line) << "sending " << drevla::Counted{length, "byte"} << " to process "
			  << server
			  << ": it answers every bit, so each goes as soon as the one before has "
			     "arrived";
}

drevla::Line &sending_plain(drevla::Line &line, std::size_t length, pid_t server,
	long seconds_a_byte)
{
	// For 3 bytes at 8 s each this reads "24 s (8 s a byte)". The cast keeps the product signed,
	// like seconds_a_byte.
	return said(line) << "sending " << drevla::Counted{length, "byte"} << " to process "
			  << server << ", " << seconds_a_byte * static_cast<long>(length) << " s ("
			  << seconds_a_byte << " s a byte)";
}

drevla::Line &progress(drevla::Line &line, std::size_t sent, std::size_t length,
	double bytes_a_second)
{
	said(line) << sent << " of " << drevla::Counted{length, "byte"} << ", ";
	rate(line, bytes_a_second) << ", ";
	// sent must not exceed length, since the unsigned difference would wrap. With 2 of 10 bytes
	// sent at 4 bytes/s, 8 / 4 gives "2.0 s left"; a rate of 0 shows 0.0 instead of dividing by
	// it.
	return tenths(line, bytes_a_second > 0 ? (length - sent) / bytes_a_second : 0) << " s left";
}

drevla::Line &summary(drevla::Line &line, std::size_t sent, double seconds)
{
	said(line) << "sent " << drevla::Counted{sent, "byte"} << " in ";
	tenths(line, seconds) << " s, ";
	// This is the average over the whole transfer: 300 bytes in 1.5 s give 200 bytes/s. seconds
	// must be above zero.
	return rate(line, sent / seconds);
}

drevla::Line &finishing(drevla::Line &line, unsigned long byte, std::size_t length)
{
	said(line) << "finishing ";
	return byte_of(line, byte, length) << "; interrupt again to stop now";
}

drevla::Line &interrupted_again(drevla::Line &line, const char *signal, unsigned long byte,
	std::size_t length, bool plain)
{
	said(line) << "interrupted again by " << signal << " in ";
	byte_of(line, byte, length);
	// What becomes of the unfinished byte depends on the protocol: with the plain one its bits
	// stay at the server, otherwise the server drops them.
	if (plain)
		return line << ": its bits sent so far stay, and the server marks the message "
			       "cut before the next acknowledged one";
	return line << ": the server drops that byte and marks the message cut";
}

drevla::Line &interrupted(drevla::Line &line, const char *signal, unsigned long sent,
	std::size_t length)
{
	// sent counts finished bytes, unlike the byte number of the two lines before, which names the
	// one under way.
	return said(line) << "interrupted by " << signal << " after " << sent << " of "
			  << drevla::Counted{length, "byte"} << "; each byte sent is whole";
}

}  // namespace client
