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

bool should_fail()
{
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

}  // namespace kiv_test

extern "C" void *__wrap_malloc(size_t size)
{
	if (should_fail())
		return nullptr;
	void *p = __real_malloc(size);
	allocated += p != nullptr;
	return p;
}

extern "C" void *__wrap_calloc(size_t n, size_t size)
{
	if (should_fail())
		return nullptr;
	void *p = __real_calloc(n, size);
	allocated += p != nullptr;
	return p;
}

extern "C" void __wrap_free(void *p)
{
	released += p != nullptr;
	__real_free(p);
}
