// What the members of the kiv_printf family promise beyond the bytes of the
// whole-call tables: kiv_snprintf's cut, kiv_dprintf's descriptor and its one
// write a byte, and the int limit of the members writing to memory.
#include "libkiv.h"
#include "printf_call.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

using kiv_test::quoted;
using kiv_test::shown_call;

using IntoCall = int (*)(char *buffer, size_t n, const char *format);

// clang-format off
#define KIV_INTO(...) #__VA_ARGS__, [](char *buffer, size_t n, const char *f) { \
	return kiv_snprintf(buffer, n, f, __VA_ARGS__); }
// clang-format on

struct Cut {
	const char *format;
	const char *arguments;
	IntoCall call;
	std::string whole;
};

// For n = 0, 1, one short, exact and more: the first n - 1 bytes and a
// terminator, nothing written past them, and always the whole length.
TEST(KivSnprintf, KeepsWhatFitsAndCountsTheWhole)
{
	const std::vector<Cut> rows = {
		{"%c %i ", KIV_INTO(72, 72), "H 72 "},
		{"%-5c|%s", KIV_INTO(0, "ab"), "\0    |ab"s},
		{"%#08x", KIV_INTO(255), "0x0000ff"},
	};
	for (const Cut &row : rows) {
		const size_t length = row.whole.size();
		for (size_t n : {size_t{0}, size_t{1}, length, length + 1, length + 2}) {
			SCOPED_TRACE(shown_call("kiv_snprintf", "buffer", std::to_string(n),
				quoted(row.format), row.arguments));
			std::string buffer(length + 8, '#');
			EXPECT_EQ(row.call(buffer.data(), n, row.format), static_cast<int>(length));
			const size_t kept = n ? std::min(n - 1, length) : 0;
			std::string expected = row.whole.substr(0, kept);
			if (n)
				expected += '\0';
			expected.resize(buffer.size(), '#');
			EXPECT_EQ(buffer, expected);
		}
		SCOPED_TRACE(shown_call("kiv_snprintf", "nullptr", "0", quoted(row.format)));
		EXPECT_EQ(row.call(nullptr, 0, row.format), static_cast<int>(length));
	}
}

// A failed word leaves what came before it, cut and terminated.
TEST(KivSnprintf, KeepsTheWordsBeforeAFailure)
{
	char buffer[8] = "#######";
	EXPECT_EQ(kiv_snprintf(buffer, 3, "abc%e", 1.5), -1);
	EXPECT_STREQ(buffer, "ab");
	EXPECT_EQ(buffer[3], '#');
}

// Every write to a SOCK_SEQPACKET socket is a record of its own, so the
// records count the calls of write(2).
TEST(KivDprintf, WritesToItsDescriptorOneByteAWrite)
{
	const kiv_test::SocketPair pair;
	const std::vector<std::string> bytes = {"7", "|", "a", "\0"s, "b"};
	kiv_test::FdCapture stdout_capture;
	EXPECT_EQ(kiv_dprintf(pair.ends[0], "%d|a%cb", 7, 0), 5);
	EXPECT_EQ(kiv_test::records(pair.ends[1]), bytes);
	EXPECT_EQ(kiv_test::with_vdprintf(pair.ends[0], "%d|a%cb", 7, 0), 5);
	EXPECT_EQ(kiv_test::records(pair.ends[1]), bytes);
	EXPECT_EQ(stdout_capture.release(), "");
}

TEST(KivDprintf, FailsOnADescriptorNotOpen)
{
	int closed = dup(2);
	ASSERT_GE(closed, 0);
	close(closed);
	for (int fd : {closed, -1}) {
		SCOPED_TRACE("descriptor " + std::to_string(fd));
		errno = 0;
		EXPECT_EQ(kiv_dprintf(fd, "%s", "x"), -1);
		EXPECT_EQ(errno, EBADF);
	}
}

// Past INT_MAX bytes the int result cannot count the output: -1 and
// EOVERFLOW, nothing left allocated.  Fields of 2^30 bytes each.  (g++ sees
// the overflow coming and warns, as it should.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-overflow"
#endif
TEST(KivPrintfFamilyLimits, FailsPastIntMaxInMemory)
{
	const int giga = 1 << 30;
	char buffer[16];
	errno = 0;
	EXPECT_EQ(kiv_snprintf(buffer, sizeof buffer, "%*d%*d", giga - 1, 7, giga, 7), INT_MAX);
	EXPECT_EQ(std::string(buffer), std::string(15, ' '));
	EXPECT_EQ(kiv_snprintf(buffer, sizeof buffer, "%*d%*d", giga, 7, giga, 7), -1);
	EXPECT_EQ(errno, EOVERFLOW);
	EXPECT_EQ(std::string(buffer), std::string(15, ' '));

	char *string = buffer;
	errno = 0;
	EXPECT_EQ(kiv_asprintf(&string, "%*d%*d", giga - 1, 7, giga + 1, 7), -1);
	EXPECT_EQ(errno, EOVERFLOW);
	EXPECT_EQ(string, nullptr);
}

}  // namespace
