/*
 * Words a stall, at the byte last set, and its end, for Progress::notice to show.
 */
#include "stall.hpp"

#include "wording.hpp"

namespace client {

StallNotice::StallNotice(pid_t server, bool plain, Progress &progress, std::size_t length)
    : server_(server), plain_(plain), progress_(progress), length_(length)
{
}

void StallNotice::stalled(Silence why)
{
	// The client:: is needed: the member of the same name hides the function.
	progress_.notice(client::stalled(server_, at_byte(position_, length_), why, plain_));
}

void StallNotice::answers_again()
{
	progress_.notice(client::answers_again(server_, plain_));
}

}  // namespace client
