// kiv_printf where callers meet it with C habits: conversions that C has and
// the language lacks, strings bounded by a precision, and the blank and the
// alternate form at their edges.
#include "printf_call.hpp"
#include "printf_foreign.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A word that C reads as a conversion taking an argument fails where the
// language lacks it, so that no later conversion takes the wrong argument:
// "%zu" and "%Ld" as text would leave the "%s" after them to read 5 as a
// pointer.  glibc reads L and q as ll before an integer letter, I as a flag,
// b and B as C23's binary.  glibc fails at some such words as well, or
// reads them as nothing defined ("%hqd"); those rows are this test's alone.
// A word C does not read that way is still text.
TEST(KivPrintfForeignConversions, FailAtTheirWord)
{
	kiv_test::expect_written_out(kiv_test::foreign_conversions);
	kiv_test::expect_written_out({
		{"%zs%s", KIV_WITH("a", "x"), "", -1},
		{"%Ls%s", KIV_WITH("a", "x"), "", -1},
		{"%hqd%s", KIV_WITH(5LL, "x"), "", -1},
		{"%I", KIV_NO_ARGUMENTS, "", -1},
		{"%q|%!x|%m|%zq|%Lq|%L", KIV_NO_ARGUMENTS, "%q|%!x|%m|%zq|%Lq|%L", 20},
	});
}

// A string given with a precision may be an array without a terminator:
// no byte past the precision is read (each array here is a heap block of
// exactly its bytes, so a read past it is an error under the sanitizers).
TEST(KivPrintfBoundedString, ReadsNoMoreThanThePrecision)
{
	struct Row {
		const char *format;
		const char *array;  // its bytes, without the terminator
		int precision;      // the array's size, and the precision of a "*"
		std::string bytes;
	};
	const Row rows[] = {
		{"%.3s", "abc", 3, "abc"},
		{"%.1s", "x", 1, "x"},
		{"%5.2s|", "ab", 2, "   ab|"},
		{"%-4.2s|", "ab", 2, "ab  |"},
		{"%.0s|", "", 0, "|"},
		{"%.*s|", "abcd", 4, "abcd|"},
		{"%.4s", "ab\0d", 4, "ab"},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.format);
		const size_t size = static_cast<size_t>(row.precision);
		char *array = static_cast<char *>(std::malloc(size ? size : 1));
		ASSERT_NE(array, nullptr);
		std::memcpy(array, row.array, size);
		std::string bytes = kiv_test::captured([&] {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
			int result = std::strchr(row.format, '*')
				? kiv_printf(row.format, row.precision, array)
				: kiv_printf(row.format, array);
#pragma GCC diagnostic pop
			EXPECT_EQ(result, static_cast<int>(row.bytes.size()));
		});
		EXPECT_EQ(bytes, row.bytes);
		std::free(array);
	}
}

// A "-" flag leaves a field without width alone: the blank of the value zero
// at precision 0 is written, as without the "-".  The alternate form of the
// NUL character keeps the character: "0X" and the NUL byte.
TEST(KivPrintfFlags, BlankAndAlternateFormAtTheirEdges)
{
	kiv_test::expect_written_out({
		{"% -.0d|% .0d", KIV_WITH(0, 0), " | ", 3},
		{"% -.0u|% -.0x|% -.0i", KIV_WITH(0u, 0u, 0), " | | ", 5},
		{"% -3.0d|", KIV_WITH(0), "   |", 4},
		{"%#c|", KIV_WITH(0), "0X\0|"s, 4},
		{"%#5c|%#-5c|", KIV_WITH(0, 0), "  0X\0|0X\0  |"s, 12},
		{"%#05c", KIV_WITH(0), "000X\0"s, 5},
		{"%#c", KIV_WITH('A'), "0XA", 3},
	});
}

}  // namespace
