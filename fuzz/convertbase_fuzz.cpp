// kiv_convertbase_free on any digit text and any two bases, with a round trip
// for every conversion that succeeds.
//
// Input: the digit text, the base it is written in and the base to write it
// in, separated by NUL bytes; a missing part is empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libkiv.h"

namespace {

// The next part of the input as an exact heap string (a read past its
// terminator is caught), the cursor moved past the part and its NUL.
char *next_part(const uint8_t *&data, size_t &size)
{
	const void *nul = std::memchr(data, 0, size);
	size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
	auto *part = static_cast<char *>(malloc(length + 1));
	if (!part)
		abort();
	std::memcpy(part, data, length);
	part[length] = '\0';
	size_t used = std::min(length + 1, size);
	data += used;
	size -= used;
	return part;
}

// nbr as the conversion back must give it: its sign, then its digits without
// leading zeros (the first digit of base), one digit at least.
std::string canonical(const std::string &nbr, char zero)
{
	size_t sign = nbr[0] == '-';
	size_t first = nbr.find_first_not_of(zero, sign);
	if (first == std::string::npos)
		first = nbr.size() - 1;
	return nbr.substr(0, sign) + nbr.substr(first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *nbr = next_part(data, size);
	char *from = next_part(data, size);
	char *to = next_part(data, size);
	const std::string original = nbr;

	// On success nbr is the library's to release; otherwise it stays ours.
	char *converted = kiv_convertbase_free(nbr, from, to);
	if (!converted) {
		if (original != nbr)
			abort();
		free(nbr);
	} else {
		char *back = kiv_convertbase_free(converted, to, from);
		if (!back || canonical(original, from[0]) != back)
			abort();
		free(back);
	}
	free(from);
	free(to);
	return 0;
}
