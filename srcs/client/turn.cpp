#include "turn.hpp"

#include <cerrno>

#include "drevla.h"
#include "interrupts.hpp"
#include "refusal.hpp"
#include "wording.hpp"

namespace client {

int take_turn(Link &link, Progress &progress)
{
	Reply reply = link.ask();
	if (reply.kind == Reply::none)
		return fail(silent(link.server(), why_silent(link.server())));
	while (reply.kind != Reply::answered) {
		if (reply.kind == Reply::gone)
			return fail(cannot_signal(link.server(), "", errno));
		if (reply.kind == Reply::busy)
			progress.waiting(reply.holder);
		if (int sig = interrupts::pending()) {
			link.release();
			interrupts::end_by(sig);
		}
		reply = link.await_turn();
	}
	return drevla::exit_ok;
}

}  // namespace client
