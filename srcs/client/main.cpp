// client: carries a message to a running server, one signal per bit.
//
// argv → a request → the refusals → the link to the server → each byte:
// its trace, its bits, the progress → the summary.  Each byte travels as its
// bits 6 down to 0 (7 to 0 with -8), and once a byte has begun it is
// finished: the stream has no framing, so a byte cut short would shift every
// later byte that any client sends to that server.
#include <cerrno>

#include "command_line.hpp"
#include "interrupts.hpp"
#include "link.hpp"
#include "progress.hpp"
#include "refusal.hpp"
#include "trace.hpp"

namespace {

using namespace client;

// The trace line of one byte, then its bits, highest first; false as soon
// as a signal cannot be sent, errno telling why.
bool send_byte(Link &link, unsigned char byte, int bits)
{
	trace_byte(byte);
	interrupts::byte_begins();
	for (int at = bits - 1; at >= 0; at--) {
		int bit = byte >> at & 1;
		trace_bit(bit);
		if (!link.send(bit))
			return false;
	}
	interrupts::byte_done();
	return true;
}

int send(const Request &request)
{
	std::string_view message = request.message;
	Progress progress(message.size(), request.options.bits);
	interrupts::install(message.size(), progress.line_start());
	Link link(*request.pid, request.options.plain);
	progress.announce(link, link.ask());
	for (std::size_t i = 0; i < message.size(); i++) {
		if (int sig = interrupts::pending()) {
			progress.erase();
			interrupts::end_by(sig);
		}
		if (!send_byte(link, static_cast<unsigned char>(message[i]),
			    request.options.bits)) {
			int error = errno;
			progress.end_line();
			return fail(cannot_signal(link.server(), at_byte(i + 1, message.size()),
				error));
		}
		progress.update(i + 1);
	}
	progress.done(message.size());
	return drevla::exit_ok;
}

}  // namespace

int main(int ac, char **av)
{
	CommandLine command = parse_command_line(ac, av);
	if (command.action != Action::send)
		return answer(command);
	if (int status = refusal(command.request); status != drevla::exit_ok)
		return status;
	return send(command.request);
}
