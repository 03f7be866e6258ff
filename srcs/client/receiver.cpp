#include "receiver.hpp"

#include <unistd.h>

namespace client {

Silence silence_of(const drevla::ProcessFacts &process, const drevla::ProcessFacts &asker)
{
	if (drevla::queue_full(process))
		return Silence::queue_full;
	if (drevla::queue_full(asker))
		return Silence::own_queue_full;
	if (drevla::is_stopped(process))
		return Silence::stopped;
	if (drevla::is_writing(process))
		return Silence::writing;
	return Silence::unknown;
}

Silence why_silent(const drevla::ProcessFacts &process)
{
	return silence_of(process, drevla::read_process(getpid()));
}

}  // namespace client
