/* Compiled, never run, as C and as C++: the macros given pick one member of
 * the kiv_printf family and one call of it.  The format attribute of each
 * member lets the matching call through and makes each mismatch a diagnostic,
 * an error under -Werror=format.  A v-member has no arguments to match: its
 * format alone is checked, a mismatch is a conversion the format does not
 * know. */
#include <stdarg.h>

#include "kiv_printf.h"

#if defined(KIV_PRINTF)
#define CALL(...) kiv_printf(__VA_ARGS__)
#elif defined(KIV_DPRINTF)
#define CALL(...) kiv_dprintf(1, __VA_ARGS__)
#elif defined(KIV_ASPRINTF)
static char *string;
#define CALL(...) kiv_asprintf(&string, __VA_ARGS__)
#elif defined(KIV_SNPRINTF)
static char buffer[64];
#define CALL(...) kiv_snprintf(buffer, sizeof buffer, __VA_ARGS__)
#elif defined(KIV_VPRINTF)
#define VCALL(format, ap) kiv_vprintf(format, ap)
#elif defined(KIV_VDPRINTF)
#define VCALL(format, ap) kiv_vdprintf(1, format, ap)
#elif defined(KIV_VASPRINTF)
static char *string;
#define VCALL(format, ap) kiv_vasprintf(&string, format, ap)
#elif defined(KIV_VSNPRINTF)
static char buffer[64];
#define VCALL(format, ap) kiv_vsnprintf(buffer, sizeof buffer, format, ap)
#else
#error "no member chosen"
#endif

#ifdef CALL
int main(void)
{
#if defined(KIV_MATCHING)
	return CALL("%d %ld %u %lx %c %s %p %5.2s %%\n", 7, 7L, 7u, 7ul, 'c', "s", (void *)0, "s")
		< 0;
#elif defined(KIV_LONG_FOR_D)
	return CALL("%d\n", 7L) < 0;
#elif defined(KIV_INT_FOR_S)
	return CALL("%s\n", 7) < 0;
#elif defined(KIV_MISSING_ARGUMENT)
	return CALL("%d %d\n", 7) < 0;
#else
#error "no call chosen"
#endif
}
#else
static int forward(int n, ...)
{
	va_list ap;
	int length;

	va_start(ap, n);
#if defined(KIV_MATCHING)
	length = VCALL("%d %ld %u %lx %c %s %p %5.2s %%\n", ap);
#elif defined(KIV_UNKNOWN_CONVERSION)
	length = VCALL("%d %y\n", ap);
#else
#error "no call chosen"
#endif
	va_end(ap);
	return length;
}

int main(void)
{
	return forward(0, 7) < 0;
}
#endif
