#include "turn.hpp"

#include <cerrno>

#include "drevla.h"
#include "interrupts.hpp"
#include "receiver.hpp"
#include "wording.hpp"

namespace client {

namespace {

// Worth asking again: a process that takes the question as a server does,
// and that /proc shows neither stopped nor blocked writing.
bool may_answer_yet(const drevla::ProcessFacts &facts)
{
	return drevla::takes_questions(facts) && held_up(facts) == Silence::unknown;
}

// The first reply to the question.  A process that takes the question as a
// server does but has not answered (starved of the processor, its question
// merged with another SIGURG, a signal queue full) is asked again for
// answer_patience from the line that tells a terminal so; one that is held
// up, then or meanwhile, and any other is refused at once.
Reply first_reply(Link &link, Trace &trace, Progress &progress)
{
	Reply reply = link.ask();
	if (reply.kind != Reply::none || !may_answer_yet(link.facts()))
		return reply;
	progress.on_terminal(awaiting_answer(link.server()));
	for (auto until = Clock::now() + answer_patience;
		reply.kind == Reply::none && Clock::now() < until;) {
		end_if_interrupted(link, trace, progress);
		reply = link.ask_again(until);
		if (reply.kind == Reply::none && !may_answer_yet(link.facts()))
			break;
	}
	return reply;
}

// The line first, when the wait is over.  A server that heard the question
// may have granted it, its answer lost on the way: it is handed back, so
// that the next client need not wait for the server to find this one gone.
int refuse_silent(Link &link)
{
	drevla::ProcessFacts facts = link.facts();
	bool server_like = drevla::takes_questions(facts);
	int status = fail(silent(link.server(), why_silent(facts), server_like));
	if (server_like)
		link.release();
	return status;
}

}  // namespace

void end_if_interrupted(Link &link, Trace &trace, Progress &progress)
{
	int sig = interrupts::pending();
	if (sig == 0)
		return;
	trace.end();
	progress.erase();
	if (!link.holds()) {
		link.release();
	} else if (Ending ending = link.hand_back(false); ending != Ending::confirmed) {
		int error = errno;
		fail(not_confirmed(link.server(), ending, error));
	}
	interrupts::end_by(sig);
}

int take_turn(Link &link, Trace &trace, Progress &progress)
{
	Reply reply = first_reply(link, trace, progress);
	if (reply.kind == Reply::none)
		return refuse_silent(link);
	while (reply.kind != Reply::answered) {
		if (reply.kind == Reply::gone)
			return fail(unreachable(link.server(), " before the first byte", errno));
		if (reply.kind == Reply::busy)
			progress.waiting(reply.holder,
				reply.holder > 0
					&& drevla::is_stopped(drevla::read_process(reply.holder)));
		end_if_interrupted(link, trace, progress);
		reply = link.await_turn();
	}
	return drevla::exit_ok;
}

}  // namespace client
