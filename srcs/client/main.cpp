// client: carries a message to a running server, one signal per bit.
//
// argv → a request → the pid checked → the message read → (with --to, the
// server of the name found) → the message and the process checked → the server's turn → each byte:
// its trace, its bits, the progress → the hand-back, the summary. Each byte travels as its bits 6
// down to 0 (7 to 0 with -8), and once a byte has begun it is finished: the plain stream has no
// framing, so a byte cut short would shift every later byte.
#include <cerrno>

#include "by_name.hpp"
#include "command_line.hpp"
#include "interrupts.hpp"
#include "link.hpp"
#include "message.hpp"
#include "progress.hpp"
#include "refusal.hpp"
#include "stall.hpp"
#include "trace.hpp"
#include "turn.hpp"
#include "wording.hpp"

namespace {

using namespace client;

// The trace line of one byte, then its bits, highest first; stops at the
// first bit that does not go.
Sent send_byte(Link &link, Trace &trace, unsigned char byte, int width)
{
	trace.byte(byte);
	interrupts::byte_begins();
	for (int at = width - 1; at >= 0; at--) {
		int bit = byte >> at & 1;
		trace.bit(bit);
		if (Sent sent = link.send(bit); sent != Sent::answered)
			return sent;
	}
	interrupts::byte_done();
	return Sent::answered;
}

// The whole message handed back; with the plain protocol nothing confirms,
// and every bit signalled is all there is to know.
Ending hand_back(Link &link)
{
	return link.plain() ? Ending::confirmed : link.hand_back(true);
}

int send(const Request &request, std::string_view message, Named &named)
{
	Trace trace(request.options.quiet);
	Progress progress(message.size(), request.options.width, !request.options.quiet);
	interrupts::install(message.size(), request.options.plain, progress.line_start());
	Link link(*request.pid, request.options.plain, request.options.width, message.size(),
		named.release());
	if (int status = take_turn(link, trace, progress); status != drevla::exit_ok)
		return status;
	progress.announce(link.server(), link.plain());
	StallNotice stalls(link.server(), link.plain(), progress, message.size());
	link.watch(&stalls);
	for (std::size_t i = 0; i < message.size(); i++) {
		end_if_interrupted(link, trace, progress);
		stalls.at(i + 1);
		Sent sent = send_byte(link, trace, static_cast<unsigned char>(message[i]),
			request.options.width);
		if (sent != Sent::answered) {
			int error = errno;
			trace.end();
			progress.end_line();
			std::string where = at_byte(i + 1, message.size());
			return fail(sent == Sent::gone ? unreachable(link.server(), where, error)
						       : lost_turn(link.server(), where));
		}
		progress.update(i + 1);
	}
	trace.end();
	stalls.at(message.size() + 1);
	if (Ending ending = hand_back(link); ending != Ending::confirmed) {
		int error = errno;
		progress.end_line();
		return fail(not_confirmed(link.server(), ending, error));
	}
	progress.done(message.size());
	return drevla::exit_ok;
}

}  // namespace

int main(int ac, char **av)
{
	CommandLine command = parse_command_line(ac, av);
	if (command.action == Action::list)
		return list_names();
	if (command.action != Action::send)
		return answer(command);
	Request &request = command.request;
	if (Refusal refusal = check_pid(request))
		return fail(refused(refusal));
	Message message = read_message(request, tell_waiting_for_writer);
	if (message.fault != Message::none)
		return fail(unread(message, request.file.value_or("")));
	Named named = request.name ? find_named(*request.name) : Named();
	if (request.name) {
		if (!named)
			return fail(named.refusal);
		request.pid = named.pid;
	}
	if (Refusal refusal = check_sending(request, message.bytes))
		return fail(refused(refusal));
	return send(request, message.bytes, named);
}
