/*
 * Keeps a signal queue full through a child process, started from a program file the user nobody
 * can execute. The limit of pending signals must be lowered before that child starts, since a
 * child takes its limits at fork. Destructors restore the limit and remove the copies.
 */
#include "unprivileged.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace kiv_test {

namespace {

using namespace std::chrono_literals;

constexpr auto filler_deadline = 20s;  // only to end a hung run

Launch filler_launch(const std::string &path, bool unprivileged, bool keep)
{
	Launch l;
	l.argv = {path};
	if (keep)
		l.argv.push_back("keep");
	l.pipe_in = true;
	l.unprivileged = unprivileged;
	return l;
}

// Whether nobody may execute path, asked as nobody.
bool nobody_can_run(const std::string &path)
{
	Launch l;
	// path arrives as $0, outside the script text, so the shell never parses spaces or quotes in
	// it.
	l.argv = {"/bin/sh", "-c", "test -x \"$0\"", path};
	l.unprivileged = true;
	return run(l, Clock::now() + filler_deadline).status == "exit 0";
}

}  // namespace

UnprivilegedPrograms::UnprivilegedPrograms() : active_(geteuid() == 0) {}

UnprivilegedPrograms::~UnprivilegedPrograms()
{
	if (!dir_.empty())
		std::filesystem::remove_all(dir_);
}

std::string UnprivilegedPrograms::program(const std::string &path)
{
	namespace fs = std::filesystem;
	if (!active_ || nobody_can_run(path))
		return path;
	if (dir_.empty()) {
		char name[] = "/tmp/kiv_test_programs_XXXXXX";
		if (mkdtemp(name) == nullptr)
			throw std::runtime_error("cannot make a directory for the programs");
		dir_ = name;
		// mkdtemp creates the directory with mode 0700, which would keep nobody out.
		fs::permissions(dir_, fs::perms(0755));
	}
	// Only the last component names the copy: after a/x, a call for b/x overwrites it.
	fs::path to = fs::path(dir_) / fs::path(path).filename();
	fs::copy_file(path, to, fs::copy_options::overwrite_existing);
	fs::permissions(to, fs::perms(0755));
	return to;
}

SigpendingLimit::SigpendingLimit(rlim_t limit)
{
	if (getrlimit(RLIMIT_SIGPENDING, &old_) != 0)
		throw std::runtime_error("cannot read RLIMIT_SIGPENDING");
	rlimit lower = old_;
	// setrlimit refuses a soft limit above the hard one, so 64 under a hard 16 becomes 16. The
	// hard limit stays, letting the destructor raise the soft one without privilege.
	lower.rlim_cur = std::min(limit, old_.rlim_max);
	if (setrlimit(RLIMIT_SIGPENDING, &lower) != 0)
		throw std::runtime_error("cannot lower RLIMIT_SIGPENDING");
}

SigpendingLimit::~SigpendingLimit()
{
	setrlimit(RLIMIT_SIGPENDING, &old_);
}

QueueHeldFull::QueueHeldFull(const std::string &path, bool unprivileged, bool keep)
    : process_(filler_launch(path, unprivileged, keep))
{
	std::string said;
	if (!read_line(process_.out(), said, Clock::now() + filler_deadline)
		|| !said.starts_with("full "))
		throw std::runtime_error(
			"the queue filler did not fill the queue: \"" + said + "\"");
}

bool QueueHeldFull::let_go()
{
	// End of input makes the filler exit, so this comes before the wait.
	process_.close_in();
	return process_.wait_until(Clock::now() + filler_deadline);
}

}  // namespace kiv_test
