/*
 * Turns the /proc facts of a process into a reason for its silence: silence_of looks at the signal
 * queues first, then falls back on the process's state through held_up.
 */
#include "receiver.hpp"

#include <sys/syscall.h>
#include <unistd.h>

namespace client {

Silence held_up(const drevla::ProcessFacts &process)
{
	if (drevla::is_stopped(process))
		return Silence::stopped;
	if (drevla::is_writing(process))
		return Silence::writing;
	return Silence::unknown;
}

bool could_be_server(const drevla::ProcessFacts &process)
{
	return !process.found || drevla::takes_questions(process)
		|| (drevla::judge(process) == drevla::Receiver::handles
			&& process.syscall == SYS_rt_sigtimedwait);
}

Silence silence_of(const drevla::ProcessFacts &process, const drevla::ProcessFacts &asker)
{
	if (drevla::queue_full(process))
		return Silence::queue_full;
	// With both queues full, the silent process's is the one named.
	if (drevla::queue_full(asker))
		return Silence::own_queue_full;
	return held_up(process);
}

Silence why_silent(const drevla::ProcessFacts &process)
{
	return silence_of(process, drevla::read_process(getpid()));
}

}  // namespace client
