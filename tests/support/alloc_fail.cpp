/*
 * Wraps malloc, calloc and free to count successes, fail one chosen allocation and log what
 * happens. Each allocation first consults the countdown; only if it passes does the real routine
 * run, and a non-null result is then counted and noted. Counters, countdown and log pointer are
 * unlocked globals, meant for one thread at a time.
 */
#include "alloc_fail.hpp"

#include <cstdlib>

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t n, size_t size);
void __real_free(void *p);
void *__wrap_malloc(size_t size);
void *__wrap_calloc(size_t n, size_t size);
void __wrap_free(void *p);
}

namespace {

long countdown = 0;  // 0: disarmed; otherwise allocations until the failure
long allocated = 0;
long released = 0;
kiv_test::AllocationLog *log = nullptr;
bool noting = false;  // while the log grows, which allocates itself

bool should_fail()
{
	// With 2 armed, the first call leaves 1 and goes through, the second reaches 0 and fails. At 0
	// nothing is decremented, so one arming fails one allocation.
	return countdown > 0 && --countdown == 0;
}

}  // namespace

namespace kiv_test {

void fail_allocation(long n)
{
	countdown = n;
}

long allocations()
{
	return allocated;
}

long releases()
{
	return released;
}

long live_blocks()
{
	return allocated - released;
}

void reset_allocation_counters()
{
	allocated = released = 0;
}

AllocationLog::AllocationLog()
{
	log = this;
}

AllocationLog::~AllocationLog()
{
	log = nullptr;
}

void note(AllocationEvent::Kind kind, long value, void *block)
{
	if (!log || noting)
		return;
	noting = true;
	if (kind == AllocationEvent::release) {
		value = -1;
		for (size_t i = log->blocks_.size(); i-- > 0;)
			if (log->blocks_[i] == block) {
				value = static_cast<long>(i);
				// Cleared so that a later block at the same address is not matched to this
				// allocation.
				log->blocks_[i] = nullptr;
				break;
			}
	}
	log->events_.push_back({kind, value});
	// One entry per event keeps indexes equal in both vectors: after allocations of 8 and 16
	// bytes, freeing the first notes value 0.
	log->blocks_.push_back(kind == AllocationEvent::allocation ? block : nullptr);
	noting = false;
}

void note(long value)
{
	note(AllocationEvent::mark, value, nullptr);
}

}  // namespace kiv_test

extern "C" void *__wrap_malloc(size_t size)
{
	if (should_fail())
		return nullptr;
	void *p = __real_malloc(size);
	allocated += p != nullptr;
	if (p)
		kiv_test::note(kiv_test::AllocationEvent::allocation, static_cast<long>(size), p);
	return p;
}

extern "C" void *__wrap_calloc(size_t n, size_t size)
{
	if (should_fail())
		return nullptr;
	void *p = __real_calloc(n, size);
	allocated += p != nullptr;
	if (p)
		kiv_test::note(kiv_test::AllocationEvent::allocation, static_cast<long>(n * size),
			p);
	return p;
}

extern "C" void __wrap_free(void *p)
{
	released += p != nullptr;
	if (p)
		kiv_test::note(kiv_test::AllocationEvent::release, 0, p);
	__real_free(p);
}
