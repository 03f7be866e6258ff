/*
 * Swaps a descriptor for another target and later puts it back, and collects what was written
 * meanwhile from a temporary file; separately, it drains sockets record by record. Capturing opens
 * the file first, then redirects; release restores before it reads.
 */
#include "capture.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kiv_test {

namespace {

// A temporary file, already unlinked.
int temporary_file()
{
	char name[] = "/tmp/kiv_capture_XXXXXX";
	int file = mkstemp(name);
	if (file < 0)
		throw std::runtime_error("capture: cannot create a temporary file");
	unlink(name);
	return file;
}

}  // namespace

Redirect::Redirect(int fd, int target) : fd_(fd), saved_(-1)
{
	std::fflush(nullptr);
	saved_ = dup(fd_);
	if (saved_ < 0 || (target < 0 ? close(fd_) : dup2(target, fd_)) < 0)
		throw std::runtime_error("capture: cannot redirect the descriptor");
}

void Redirect::restore()
{
	if (saved_ < 0)
		return;
	// Text still buffered belongs to the target, so it must go out before the descriptor is
	// switched back.
	std::fflush(nullptr);
	dup2(saved_, fd_);
	close(saved_);
	saved_ = -1;
}

FdCapture::FdCapture(int fd) : file_(temporary_file()), redirect_(fd, file_) {}

FdCapture::~FdCapture()
{
	release();
}

std::string FdCapture::release()
{
	if (released_)
		return text_;
	released_ = true;
	redirect_.restore();
	char buf[4096];
	off_t at = 0;
	// Writing has moved the file's shared offset to its end, so reading goes by explicit positions
	// from 0.
	for (ssize_t n; (n = pread(file_, buf, sizeof buf, at)) > 0; at += n)
		text_.append(buf, static_cast<size_t>(n));
	close(file_);
	return text_;
}

std::vector<std::string> records(int socket)
{
	std::vector<std::string> got;
	char buffer[4096];
	// On a SOCK_SEQPACKET socket each recv takes one record, cut at 4096 bytes; an empty queue, an
	// error or an empty record ends the loop.
	for (ssize_t n; (n = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
		got.emplace_back(buffer, static_cast<size_t>(n));
	return got;
}

SocketPair::SocketPair()
{
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
		throw std::runtime_error("capture: cannot make a socket pair");
}

SocketPair::~SocketPair()
{
	close(ends[0]);
	close(ends[1]);
}

}  // namespace kiv_test
