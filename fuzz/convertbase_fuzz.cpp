// kiv_convertbase_free on any digit text and any two bases, with a round trip
// for every conversion that succeeds; and its two companions on their own,
// which must refuse a base or digit that is not valid instead of looping,
// dividing by zero or reading garbage.
//
// Input: the digit text, the base it is written in and the base to write it
// in, separated by NUL bytes; a missing part is empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv_internal.h"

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

// base_2_decimal and decimal_2_base agree with kiv_convertbase_free's checks:
// an error (or null) exactly for an invalid base or digit or an overflow, and
// otherwise a value that writes back as the text itself.
void check_companions(const char *nbr, const char *from, const char *to)
{
	int error = 0;
	unsigned long value = base_2_decimal(nbr, from, &error);
	bool digits = *nbr == '\0' || is_nbr_valid(nbr, from);
	if (!is_base_valid(from) || !digits) {
		if (error != 1)
			abort();
	} else if (!error && *nbr != '\0') {
		char *text = decimal_2_base(value, from, 0);
		if (!text || canonical(nbr, from[0]) != text)
			abort();
		free(text);
	}
	for (int minus : {0, 1, 2, -1}) {
		char *text = decimal_2_base(value, to, minus);
		bool valid = is_base_valid(to) && (minus == 0 || minus == 1);
		if ((text != nullptr) != valid || (text && minus == 1 && text[0] != '-'))
			abort();
		free(text);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *nbr = next_part(data, size);
	char *from = next_part(data, size);
	char *to = next_part(data, size);
	const std::string original = nbr;

	check_companions(nbr, from, to);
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
