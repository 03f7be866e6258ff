// Captures, byte for byte, what a piece of code writes to a descriptor.
#pragma once

#include <string>

namespace kiv_test {

// Points fd (1 by default) at a temporary file from construction until
// release() or destruction, whichever comes first; the descriptor is restored
// also when an assertion leaves the scope early.
class FdCapture {
public:
	explicit FdCapture(int fd = 1);
	~FdCapture();
	FdCapture(const FdCapture &) = delete;
	FdCapture &operator=(const FdCapture &) = delete;

	// Restores the descriptor and returns everything written to it.
	std::string release();

private:
	int fd_;
	int saved_;
	int file_;
	std::string text_;
};

// What fn wrote to fd, and nothing else.
template <typename Fn> std::string captured(Fn &&fn, int fd = 1)
{
	FdCapture capture(fd);
	fn();
	return capture.release();
}

}  // namespace kiv_test
