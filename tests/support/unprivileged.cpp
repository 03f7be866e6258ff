/*
 * Chooses the user the test programs run as, gives that user copies of programs it cannot execute,
 * and controls how full its signal queue is. The uid is settled once, at construction, and 0
 * stands for no change of user, in which case paths pass through untouched. A limit lowered here
 * reaches only children started while its object lives, so it has to exist before the filler is
 * launched.
 */
#include "unprivileged.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "proc.hpp"

namespace kiv_test {

namespace {

using namespace std::chrono_literals;

constexpr auto filler_deadline = 20s;  // only to end a hung run

Launch filler_launch(const std::string &path, uid_t user, bool keep)
{
	Launch l;
	l.argv = {path};
	if (keep)
		l.argv.push_back("keep");
	// let_go ends the filler by closing this pipe.
	l.pipe_in = true;
	l.user = user;
	return l;
}

constexpr uid_t nobody = 65534;
// The users of their own are taken from here on: far above the accounts of a
// system, below the 2^31 that some tools take for a limit.  A pid is below
// 2^22, and each try steps past every pid.
constexpr uid_t own_users_from = 1'000'000'000;
// With pid 1234 the tries are 1000001234, 1004195538 and so on; a step wider than the pid range
// keeps two live test processes from trying the same uid.
constexpr uid_t own_users_step = 1U << 22;
constexpr int own_user_tries = 16;

// Whether an account of /etc/passwd has uid, its third field.
bool has_account(uid_t uid)
{
	std::ifstream passwd("/etc/passwd");
	for (std::string line; std::getline(passwd, line);) {
		std::istringstream fields(line);
		std::string name, password, id;
		if (std::getline(fields, name, ':') && std::getline(fields, password, ':')
			&& std::getline(fields, id, ':') && id == std::to_string(uid))
			return true;
	}
	return false;
}

// Whether a running process has uid among its real, effective, saved and
// file system uids.
bool has_process(uid_t uid)
{
	const std::string id = std::to_string(uid);
	for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
		const std::string name = entry.path().filename();
		// Only all-digit names are processes, and std::stoi below needs a number.
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		std::istringstream uids(Status(std::stoi(name)).line("Uid"));
		for (std::string word; uids >> word;) {
			if (word == id)
				return true;
		}
	}
	return false;
}

uid_t own_user()
{
	for (int i = 0; i < own_user_tries; i++) {
		uid_t uid = own_users_from + static_cast<uid_t>(getpid()) + i * own_users_step;
		if (!has_account(uid) && !has_process(uid))
			return uid;
	}
	throw std::runtime_error("no unused uid for the test's own user");
}

uid_t user_of(User user)
{
	// Comes before the search, so without root no uid is sought and nothing throws.
	if (geteuid() != 0)
		return 0;
	return user == User::own ? own_user() : nobody;
}

}  // namespace

UnprivilegedPrograms::UnprivilegedPrograms(User user) : user_(user_of(user))
{
	if (user == User::own && !active())
		std::printf("not root: the programs run as this user, whose signal queue "
			    "every other process of this user shares\n");
}

// Asked as the user.
bool UnprivilegedPrograms::can_run(const std::string &path) const
{
	Launch l;
	// The path arrives as $0, not as script text, so spaces or quotes in it are not parsed by the
	// shell.
	l.argv = {"/bin/sh", "-c", "test -x \"$0\"", path};
	l.user = user_;
	return run(l, Clock::now() + filler_deadline).status == "exit 0";
}

UnprivilegedPrograms::~UnprivilegedPrograms()
{
	if (!dir_.empty())
		std::filesystem::remove_all(dir_);
}

std::string UnprivilegedPrograms::program(const std::string &path)
{
	namespace fs = std::filesystem;
	if (!active() || can_run(path))
		return path;
	if (dir_.empty()) {
		// A writable array, since mkdtemp replaces the X's in place.
		char name[] = "/tmp/kiv_test_programs_XXXXXX";
		if (mkdtemp(name) == nullptr)
			throw std::runtime_error("cannot make a directory for the programs");
		dir_ = name;
		// mkdtemp makes the directory 0700, which would keep the other user from reaching the
		// copies.
		fs::permissions(dir_, fs::perms(0755));
	}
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
	// A soft limit above the hard one is refused: asked for 8 under a hard limit of 4, this sets
	// 4. The hard limit stays, so the destructor can raise the soft one again without privilege.
	lower.rlim_cur = std::min(limit, old_.rlim_max);
	if (setrlimit(RLIMIT_SIGPENDING, &lower) != 0)
		throw std::runtime_error("cannot lower RLIMIT_SIGPENDING");
}

SigpendingLimit::~SigpendingLimit()
{
	setrlimit(RLIMIT_SIGPENDING, &old_);
}

QueueHeldFull::QueueHeldFull(const std::string &path, uid_t user, bool keep)
    : process_(filler_launch(path, user, keep))
{
	// Waiting for this line means the constructor returns only once the queue is reported full.
	std::string said;
	if (!read_line(process_.out(), said, Clock::now() + filler_deadline)
		|| !said.starts_with("full "))
		throw std::runtime_error(
			"the queue filler did not fill the queue: \"" + said + "\"");
}

bool QueueHeldFull::let_go()
{
	process_.close_in();
	return process_.wait_until(Clock::now() + filler_deadline);
}

}  // namespace kiv_test
