// What the client says of a transfer held up: the server named, the byte
// under way, what /proc shows of it; and the answer that ends the stall.
#pragma once

#include <cstddef>
#include <sys/types.h>

#include "link.hpp"
#include "progress.hpp"

namespace client {

class StallNotice final : public Watch {
public:
	// plain: the transfer speaks the plain protocol.
	StallNotice(pid_t server, bool plain, Progress &progress, std::size_t length);

	// The byte under way, from 1; past the last, the hand-back.
	void at(std::size_t position) { position_ = position; }

	void stalled(Silence why) override;
	void answers_again() override;

private:
	pid_t server_;
	bool plain_;
	Progress &progress_;
	std::size_t length_;
	std::size_t position_ = 1;
};

}  // namespace client
