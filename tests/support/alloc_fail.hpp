// Allocation-failure injection for the library under test.
//
// Test programs that link kiv_alloc_fail are linked with
// -Wl,--wrap=malloc,--wrap=calloc,--wrap=free: every call of those from the
// library's objects goes through the counters below.  Disarmed, the wrappers
// only count; armed, the n-th allocation from then on fails.
#pragma once

#include <cstddef>

namespace kiv_test {

// Makes the n-th allocation (1 is the next one) return null; 0 disarms.
void fail_allocation(long n);
// Allocations and releases since the last reset (successful ones only).
long allocations();
long releases();
// Blocks allocated since the last reset and not yet released.
long live_blocks();
void reset_allocation_counters();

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
