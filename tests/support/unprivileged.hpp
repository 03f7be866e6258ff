// Processes of a user of their own, for the tests of a signal queue held
// full: as root the programs run as nobody, so that the queue held full is
// not root's, from a copy nobody may execute where the build tree is closed
// to nobody; and the limit of pending signals lowered for the children, so
// that a queue held full is a few signals and only they see it full.
#pragma once

#include <string>
#include <sys/resource.h>

#include "process.hpp"

namespace kiv_test {

class UnprivilegedPrograms {
public:
	UnprivilegedPrograms();  // active when the test runs as root
	~UnprivilegedPrograms();
	UnprivilegedPrograms(const UnprivilegedPrograms &) = delete;
	UnprivilegedPrograms &operator=(const UnprivilegedPrograms &) = delete;

	// Launch::unprivileged for the programs below.
	bool active() const { return active_; }
	// path, or a copy (mode 0755, removed with this object) that nobody may
	// execute.
	std::string program(const std::string &path);

private:
	bool active_;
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

// The queue of pending signals of the user of queue_filler (at path) held
// full by it, from its "full N" on, until let_go.  keep: it takes back at
// once every place another process's taken signal leaves free.  Throws when
// it does not say that the queue is full.
class QueueHeldFull {
public:
	QueueHeldFull(const std::string &path, bool unprivileged, bool keep = false);

	// The filler exits, which lets its signals go; false if it does not.
	bool let_go();

private:
	Process process_;
};

}  // namespace kiv_test
