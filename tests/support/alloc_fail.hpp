// Allocation counters, logs and failure injection for the library under
// test.
//
// Programs that link kiv_test_alloc are linked with
// -Wl,--wrap=malloc,--wrap=calloc,--wrap=free: every call of those goes
// through the counters below.  Disarmed, the wrappers only count (and log,
// while an AllocationLog lives); armed, the n-th allocation from then on
// fails.
#pragma once

#include <cstddef>
#include <vector>

namespace kiv_test {

// Makes the n-th allocation (1 is the next one) return null; 0 disarms.
void fail_allocation(long n);
// Allocations and releases since the last reset (successful ones only).
long allocations();
long releases();
// Blocks allocated since the last reset and not yet released.
long live_blocks();
void reset_allocation_counters();

// One step of what a piece of code did: an allocation of value bytes, the
// release of the block of the allocation at index value of the log (or of a
// block from before the log, value -1), or a mark a test notes there.
struct AllocationEvent {
	enum Kind { allocation, release, mark } kind;
	long value;
};

// While it lives, every allocation and release is noted, in order; so is
// every note(value).
class AllocationLog {
public:
	AllocationLog();
	~AllocationLog();
	AllocationLog(const AllocationLog &) = delete;
	AllocationLog &operator=(const AllocationLog &) = delete;

	const std::vector<AllocationEvent> &events() const { return events_; }

private:
	friend void note(AllocationEvent::Kind, long, void *);
	std::vector<AllocationEvent> events_;
	std::vector<void *> blocks_;  // of each event, null but for allocations
};

// A mark in the log that lives, if one does.
void note(long value);

// Arms fail_allocation(n) for its lifetime and disarms on the way out.
class AllocationFailure {
public:
	explicit AllocationFailure(long n)
	{
		reset_allocation_counters();
		fail_allocation(n);
	}
	~AllocationFailure() { fail_allocation(0); }
	AllocationFailure(const AllocationFailure &) = delete;
	AllocationFailure &operator=(const AllocationFailure &) = delete;
};

}  // namespace kiv_test
