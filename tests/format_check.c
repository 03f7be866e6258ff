/* Compiled, never run, as C and as C++: the macro given picks one call of
 * kiv_printf.  Its format attribute lets the matching call through and makes
 * each mismatch a diagnostic, an error under -Werror=format. */
#include "kiv_printf.h"

int main(void)
{
#if defined(KIV_MATCHING)
	return kiv_printf("%d %ld %u %lx %c %s %p %5.2s %%\n", 7, 7L, 7u, 7ul, 'c', "s", (void *)0,
			  "s") < 0;
#elif defined(KIV_LONG_FOR_D)
	return kiv_printf("%d\n", 7L) < 0;
#elif defined(KIV_INT_FOR_S)
	return kiv_printf("%s\n", 7) < 0;
#elif defined(KIV_MISSING_ARGUMENT)
	return kiv_printf("%d %d\n", 7) < 0;
#else
#error "no call chosen"
#endif
}
