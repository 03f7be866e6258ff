#include "capture.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace kiv_test {

FdCapture::FdCapture(int fd) : fd_(fd), saved_(-1), file_(-1)
{
	char name[] = "/tmp/kiv_capture_XXXXXX";
	std::fflush(nullptr);
	file_ = mkstemp(name);
	if (file_ < 0)
		throw std::runtime_error("capture: cannot create a temporary file");
	unlink(name);
	saved_ = dup(fd_);
	if (saved_ < 0 || dup2(file_, fd_) < 0)
		throw std::runtime_error("capture: cannot redirect the descriptor");
}

FdCapture::~FdCapture()
{
	release();
}

std::string FdCapture::release()
{
	if (saved_ < 0)
		return text_;
	dup2(saved_, fd_);
	close(saved_);
	saved_ = -1;
	char buf[4096];
	off_t at = 0;
	for (ssize_t n; (n = pread(file_, buf, sizeof buf, at)) > 0; at += n)
		text_.append(buf, static_cast<size_t>(n));
	close(file_);
	return text_;
}

}  // namespace kiv_test
