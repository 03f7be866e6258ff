// kiv_atoi on any text, against strtoll of the C library: the same white
// space, one sign and decimal digits, clamped to the 64-bit range, and then
// cut to the low 32 bits.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libkiv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// An exact heap string, cut at the first NUL: a read past its end is caught.
	auto *str = static_cast<char *>(malloc(size + 1));
	if (!str)
		abort();
	std::memcpy(str, data, size);
	str[size] = '\0';
	long long expected = std::strtoll(str, nullptr, 10);
	if (kiv_atoi(str) != static_cast<int>(expected))
		abort();
	free(str);
	return 0;
}
