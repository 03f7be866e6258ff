#include "libkiv.h"

// The result points into set, not into s: the order of set is a priority
// order.  Callers that want a position in a text pass the text as set.
extern "C" char *kiv_strchrset(const char *s, const char *set)
{
	for (; *set; set++)
		if (kiv_strchr(s, static_cast<signed char>(*set)))
			return const_cast<char *>(set);
	return nullptr;
}
