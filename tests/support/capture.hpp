// Points a descriptor elsewhere for a while, and captures, byte for byte,
// what a piece of code writes to one.
#pragma once

#include <string>

namespace kiv_test {

// Points fd at target (which stays the caller's), or closes fd when target
// is -1, from construction until restore() or destruction, whichever comes
// first; the descriptor is restored also when an assertion leaves the scope
// early.  C's streams are flushed first, so nothing buffered before goes to
// target.
class FdRedirect {
public:
	FdRedirect(int fd, int target);
	~FdRedirect() { restore(); }
	FdRedirect(const FdRedirect &) = delete;
	FdRedirect &operator=(const FdRedirect &) = delete;

	void restore();

private:
	int fd_;
	int saved_;
};

// Points fd (1 by default) at a temporary file from construction until
// release() or destruction, whichever comes first.
class FdCapture {
public:
	explicit FdCapture(int fd = 1);
	~FdCapture();
	FdCapture(const FdCapture &) = delete;
	FdCapture &operator=(const FdCapture &) = delete;

	// Restores the descriptor and returns everything written to it.
	std::string release();

private:
	int file_;
	FdRedirect redirect_;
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
