// Processes of a user of their own, for the tests of a signal queue held
// full: as root the programs run as another user (nobody, or a user of this
// test process alone), so that the queue held full is not root's, from a
// copy that user may execute where the build tree is closed to it; and the
// limit of pending signals lowered for the children, so that a queue held
// full is a few signals and only they see it full.
//
// The kernel counts pending signals per user: a queue filled by the
// processes of one user is full for every process of that user.  A user of
// its own (User::own) keeps two tests, and two test runs on one machine, from
// ever sharing one.  Without root the programs run as the test's own user,
// whose queue other processes of that user share.
#pragma once

#include <string>
#include <sys/resource.h>

#include "process.hpp"

namespace kiv_test {

enum class User {
	nobody,
	own,  // a uid no account and no running process has, chosen from this
	      // test process's pid
};

class UnprivilegedPrograms {
public:
	// Active when the test runs as root.  Throws when no unused uid is found.
	explicit UnprivilegedPrograms(User user = User::nobody);
	~UnprivilegedPrograms();
	UnprivilegedPrograms(const UnprivilegedPrograms &) = delete;
	UnprivilegedPrograms &operator=(const UnprivilegedPrograms &) = delete;

	bool active() const { return user_ != 0; }
	// Launch::user for the programs below: 0 when not active.
	uid_t user() const { return user_; }
	// path, or a copy (mode 0755, removed with this object) that the user
	// may execute.
	std::string program(const std::string &path);

private:
	bool can_run(const std::string &path) const;

	uid_t user_;
	std::string dir_;
};

// The soft limit of pending signals a user may queue, lowered for the
// children started while it lives (they inherit it).
class SigpendingLimit {
public:
	explicit SigpendingLimit(rlim_t limit);
	~SigpendingLimit();
	SigpendingLimit(const SigpendingLimit &) = delete;
	SigpendingLimit &operator=(const SigpendingLimit &) = delete;

private:
	rlimit old_{};
};

// The queue of pending signals of the user of queue_filler (at path, run as
// user, or as the test's user when 0) held
// full by it, from its "full N" on, until let_go.  keep: it takes back at
// once every place another process's taken signal leaves free.  Throws when
// it does not say that the queue is full.
class QueueHeldFull {
public:
	QueueHeldFull(const std::string &path, uid_t user, bool keep = false);

	// The filler exits, which lets its signals go; false if it does not.
	bool let_go();

private:
	Process process_;
};

}  // namespace kiv_test
