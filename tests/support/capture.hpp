// Captures, byte for byte, what a piece of code writes to a descriptor.
#pragma once

#include <string>
#include <vector>

namespace kiv_test {

// Points fd at target (closes it when target is -1) from construction until
// restore() or destruction, whichever comes first; the descriptor is given
// back also when an assertion leaves the scope early.  Standard C streams
// are flushed first, so that nothing buffered lands in the wrong place.
class Redirect {
public:
	Redirect(int fd, int target);
	~Redirect() { restore(); }
	Redirect(const Redirect &) = delete;
	Redirect &operator=(const Redirect &) = delete;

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
	Redirect redirect_;
	bool released_ = false;
	std::string text_;
};

// What fn wrote to fd, and nothing else.
template <typename Fn> std::string captured(Fn &&fn, int fd = 1)
{
	FdCapture capture(fd);
	fn();
	return capture.release();
}

// Every record waiting on a SOCK_SEQPACKET socket, which keeps the boundary
// of each write(2): one string per write, read without blocking.
std::vector<std::string> records(int socket);

// The writes fn makes to fd, one string per write(2).
template <typename Fn> std::vector<std::string> writes_of(Fn &&fn, int fd = 1);

// ---- implementation of the template

struct SocketPair {
	SocketPair();
	~SocketPair();
	int ends[2];
};

template <typename Fn> std::vector<std::string> writes_of(Fn &&fn, int fd)
{
	SocketPair pair;
	{
		Redirect redirect(fd, pair.ends[0]);
		fn();
	}
	return records(pair.ends[1]);
}

}  // namespace kiv_test
