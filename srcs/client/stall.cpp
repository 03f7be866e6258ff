#include "stall.hpp"

#include "refusal.hpp"

namespace client {

StallNotice::StallNotice(const Link &link, Progress &progress, std::size_t length)
    : link_(link), progress_(progress), length_(length)
{
}

void StallNotice::stalled(Silence why)
{
	progress_.notice(
		stalled_line(link_.server(), at_byte(position_, length_), why, link_.plain()));
}

void StallNotice::answers_again()
{
	progress_.notice(answers_again_line(link_.server()));
}

}  // namespace client
