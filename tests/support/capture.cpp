#include "capture.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace kiv_test {

namespace {

// A temporary file already unlinked: it goes with its last descriptor.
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

FdRedirect::FdRedirect(int fd, int target) : fd_(fd), saved_(-1)
{
	std::fflush(nullptr);
	saved_ = dup(fd_);
	if (saved_ < 0 || (target < 0 ? close(fd_) : dup2(target, fd_)) < 0)
		throw std::runtime_error("capture: cannot redirect the descriptor");
}

void FdRedirect::restore()
{
	if (saved_ < 0)
		return;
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
	if (file_ < 0)
		return text_;
	redirect_.restore();
	char buf[4096];
	off_t at = 0;
	for (ssize_t n; (n = pread(file_, buf, sizeof buf, at)) > 0; at += n)
		text_.append(buf, static_cast<size_t>(n));
	close(file_);
	file_ = -1;
	return text_;
}

}  // namespace kiv_test
