#include "libkiv.h"

// Both arguments are released, also when the new block cannot be had.  A null
// argument stands for an allocation that already failed, as in
// kiv_concat_free(kiv_strdup("0x"), text): the result is null, the other
// argument released, so the idiom needs no test of its own.
extern "C" char *kiv_concat_free(char *str1, char *str2)
{
	char *joined = nullptr;

	if (str1 && str2) {
		size_t l1 = kiv_strlen(str1);
		size_t l2 = kiv_strlen(str2);
		joined = static_cast<char *>(kiv_memalloc(l1 + l2 + 1));
		if (joined) {
			kiv_memmove(joined, str1, l1);
			kiv_memmove(joined + l1, str2, l2);
		}
	}
	free(str1);
	free(str2);
	return joined;
}
