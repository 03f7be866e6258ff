// A C++ program with a namespace kiv of its own: inline tables named as the
// engine's (digits, hex_letters, flag_bytes), which a linker merges without a
// word with any table of the same symbol, and a function with the name and
// the signature of one of the engine's C++ helpers, which would collide with
// it.  It links only if the archive defines neither, and writes the right text
// only if kiv_snprintf reads the library's tables and not these.  Exit status
// 0 when both calls wrote and counted what they should; otherwise 1, with
// what they wrote on standard error.
#include <libkiv.h>

#include <cstdio>
#include <cstring>

namespace kiv {
inline char digits[256] = "user data";
inline char hex_letters[256] = "user data";
inline char flag_bytes[256] = "user data";

// The digits of nbr in place of the first "*" of *string: this program's own.
bool expand_star(int nbr, char **string)
{
	char *star = std::strchr(*string, '*');

	if (star)
		*star = static_cast<char>('0' + nbr % 10);
	return star != nullptr;
}
}  // namespace kiv

namespace {

// The program's own helper and tables at work, so that it defines them.
bool own_names_work()
{
	char text[] = "%*d";
	char *head = text;

	return kiv::expand_star(7, &head) && std::strcmp(text, "%7d") == 0 && kiv::digits[0] == 'u'
		&& kiv::hex_letters[1] == 's' && kiv::flag_bytes[2] == 'e';
}

}  // namespace

int main()
{
	char *head = nullptr;
	char buffer[64];
	int status = 0;
	int n = kiv_snprintf(buffer, sizeof buffer, "%5d|%#x", 42, 255);

	if (n != 10 || std::strcmp(buffer, "   42|0xff") != 0) {
		std::fprintf(stderr,
			"own_namespace: kiv_snprintf returned %d and wrote \"%s\", not \"   "
			"42|0xff\"\n",
			n, buffer);
		status = 1;
	}
	n = kiv_asprintf(&head, "%-*.*s|%+0*i", 4, 2, "abc", 5, 7);
	if (n != 10 || !head || std::strcmp(head, "ab  |+0007") != 0) {
		std::fprintf(stderr,
			"own_namespace: kiv_asprintf returned %d and wrote \"%s\", not \"ab  "
			"|+0007\"\n",
			n, head ? head : "(null)");
		status = 1;
	}
	std::free(head);
	if (!own_names_work()) {
		std::fprintf(stderr,
			"own_namespace: the program's own kiv::expand_star or tables misbehave\n");
		status = 1;
	}
	return status;
}
