/*
 * Turns the two events of a stall into notices on the progress display; the place named is the
 * position last set through at.
 */
#include "stall.hpp"

#include "wording.hpp"

namespace client {

StallNotice::StallNotice(const Link &link, Progress &progress, std::size_t length)
    : link_(link), progress_(progress), length_(length)
{
}

void StallNotice::stalled(Silence why)
{
	progress_.notice(
		client::stalled(link_.server(), at_byte(position_, length_), why, link_.plain()));
}

void StallNotice::answers_again()
{
	progress_.notice(client::answers_again(link_.server()));
}

}  // namespace client
