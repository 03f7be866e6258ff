// Whole calls of kiv_printf and every member of its family: the exact bytes
// on descriptor 1 or in memory, and the result.  Where the format language
// agrees with C, glibc's snprintf of the same format and arguments gives the
// expected bytes and result; where it does not, the rows follow the table of
// differences of docs/format.md, one group a line.
#include "printf_call.hpp"
#include "printf_foreign.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using kiv_test::Expected;
using kiv_test::Outcome;
using kiv_test::Routine;

// The lambdas of KIV_WITH capture nothing, so the pointers they pass must have static storage; a
// pointer local to a test could not be named in a row.
const char *const null_string = nullptr;
// Its rows stand among the differences, because glibc writes (nil) for a null "%p" where the
// language writes 0x0.
void *const null_pointer = nullptr;
// Only printed, never followed: 255 gives the short text 0xff, which leaves room to see signs,
// zeros and padding around it.
void *const pointer_255 = reinterpret_cast<void *>(std::uintptr_t{255});
// Every bit set, so the conversion must give all the digits a pointer can have.
void *const pointer_max = reinterpret_cast<void *>(UINTPTR_MAX);
// Its NUL bytes end a wide string as well, so that C can read it for "%ls".
alignas(wchar_t) const char hi_padded[2 * sizeof(wchar_t)] = "hi";
// Target of the "%n" row, which fetches nothing.
int unused_count;

// A row without an expected result, which C supplies at run time. KIV_WITH and KIV_NO_ARGUMENTS
// each fill two members at once, arguments and then call, so these two must stay next to each
// other in this order.
struct AsC {
	const char *format;
	// The source text of the arguments, for the trace only; the values themselves are inside call.
	const char *arguments;
	kiv_test::PrintfCall call;
};

// Takes the reference from snprintf, then holds the family to it. When C fails, memory_output
// stays empty, so a failing row fits here only if kiv_printf writes nothing before its -1; one
// that writes some words first needs its bytes written out.
void expect_as_c(const std::vector<AsC> &rows)
{
	for (const AsC &row : rows) {
		SCOPED_TRACE(kiv_test::trace(row.format, row.arguments));
		// The outcome owns its bytes, so the later calls, which clear memory_output, do not change
		// the reference.
		const Outcome c = kiv_test::run(row.call, row.format, 0, Routine::c_snprintf);
		kiv_test::expect_from_each_member(row.call, row.format, c.bytes, c.result);
	}
}

TEST(AgreesWithC, CutsFormatsIntoWordsAndWritesThem)
{
	// "%-05.3lxyz" of 255 ends its conversion at the x: precision 3 gives 0ff, the minus overrides
	// the 0 and pads on the right to five, and yz follows as text. "%c%c" of 65 and 0 is two
	// bytes, A and NUL, so the comparison must go by length and not stop at a terminator.
	expect_as_c({
		{"abc", KIV_NO_ARGUMENTS},
		{"", KIV_NO_ARGUMENTS},
		{"%%", KIV_NO_ARGUMENTS},
		{"%!x", KIV_NO_ARGUMENTS},
		{"a%%b", KIV_NO_ARGUMENTS},
		{"hello %d", KIV_WITH(5)},
		{"%-05.3lxyz", KIV_WITH(255UL)},
		{"a%db", KIV_WITH(5)},
		{"%d%%", KIV_WITH(12)},
		{"%c%c", KIV_WITH(65, 0)},
		{"%c %i ", KIV_WITH(65, 65)},
		{"%c %i ", KIV_WITH(72, 72)},
		{"%i\n", KIV_WITH(4321)},
		{"usage: ./client [server pid] [message]\n", KIV_NO_ARGUMENTS},
	});
}

// Both fail with -1 and write nothing: a conversion without its letter, a
// width that does not fit in an int.
TEST(AgreesWithC, FailsWhereCFails)
{
	// The widths are chosen to look harmless if they wrapped to 32 bits: 4294967295 would become
	// -1, 2147483648 would become INT_MIN, and 4294967301, which is 2^32 + 5, would pass for a
	// width of 5.
	expect_as_c({
		{"%5", KIV_NO_ARGUMENTS},
		{"%-", KIV_NO_ARGUMENTS},
		{"%.3", KIV_NO_ARGUMENTS},
		{"%l", KIV_NO_ARGUMENTS},
		{"%4294967295d", KIV_WITH(7)},
		{"%2147483648d", KIV_WITH(7)},
		{"%4294967301d", KIV_WITH(7)},
	});
}

// A "*" of INT_MIN gives a width past int: -1, the words before it written
// (errno EOVERFLOW: printf_limits_test).  C fails there as well, but only
// after formatting 2^31 bytes of padding, some ten seconds a call, so the
// results are written out here.
TEST(KivPrintf, FailsAtAStarWidthOfIntMin)
{
	// A negative star width stands for its magnitude with left justification, and that of INT_MIN
	// is 2147483648, one more than INT_MAX. The second row begins with the conversion, so there
	// nothing comes before the failure.
	kiv_test::expect_written_out({
		{"ab%*d", KIV_WITH(INT_MIN, 7), "ab", -1},
		{"%*s", KIV_WITH(INT_MIN, "x"), "", -1},
	});
}

TEST(AgreesWithC, ConvertsEachLetter)
{
	// "%c" keeps the low byte: 321 is 256 + 65 and gives A. "%u" of -1 gives 4294967295. The quote
	// flag of "%'d" changes nothing in the C locale, which has no thousands separator.
	expect_as_c({
		{"%c", KIV_WITH(65)},
		{"%c", KIV_WITH(0)},
		{"%c", KIV_WITH(321)},
		{"%d", KIV_WITH(INT_MIN)},
		{"%i", KIV_WITH(INT_MAX)},
		{"%d", KIV_WITH(0)},
		{"%ld", KIV_WITH(LONG_MIN)},
		{"%lld", KIV_WITH(LONG_MAX)},
		{"%-5.3ld", KIV_WITH(7L)},
		{"%u", KIV_WITH(-1)},
		{"%lu", KIV_WITH(-1L)},
		{"%llu", KIV_WITH(ULONG_MAX)},
		{"%x", KIV_WITH(255)},
		{"%X", KIV_WITH(255)},
		{"%x", KIV_WITH(0)},
		{"%x", KIV_WITH(-1)},
		{"%X", KIV_WITH(0xABCDEF)},
		{"%lx", KIV_WITH(0UL)},
		{"%lx", KIV_WITH(ULONG_MAX)},
		{"%lX", KIV_WITH(0x1234567890ABCDEFUL)},
		{"%p", KIV_WITH(pointer_255)},
		{"%p", KIV_WITH(pointer_max)},
		{"%s", KIV_WITH("hello")},
		{"%s", KIV_WITH(null_string)},
		{"%s", KIV_WITH("")},
		{"%-%", KIV_NO_ARGUMENTS},
		{"%l%", KIV_NO_ARGUMENTS},
		{"%'d", KIV_WITH(1234567)},
	});
}

// Each "*" takes the next int, width before precision, before the value.
TEST(AgreesWithC, FetchesStarArgumentsInOrder)
{
	// A width of -5 means left justification in 5 columns, and a precision of -3 counts as none,
	// so 7 stays 7. The rows with a second conversion show that no argument is skipped or taken
	// twice: "%*s|%.*s" of 4, ab, 1, cd gives two blanks, ab|c.
	expect_as_c({
		{"%*d", KIV_WITH(5, 7)},
		{"%*d", KIV_WITH(-5, 7)},
		{"%.*d", KIV_WITH(3, 7)},
		{"%*.*d", KIV_WITH(6, 3, 7)},
		{"%*.*d", KIV_WITH(6, 3, -7)},
		{"%.*d", KIV_WITH(-3, 7)},
		{"%*d", KIV_WITH(0, 7)},
		{"%*d|%d", KIV_WITH(5, 7, 8)},
		{"%*s|%.*s", KIV_WITH(4, "ab", 1, "cd")},
	});
}

TEST(AgreesWithC, AppliesThePlusFlag)
{
	// The plus wins over the blank in either order, and has no effect on u, x and s, though glibc
	// does sign p: +0xff. The sign survives an empty number, so "%+.0d" of 0 is a lone +, and it
	// stands before zero fill: "%+05d" of 7 is +0007.
	expect_as_c({
		{"%+d", KIV_WITH(7)},
		{"%+d", KIV_WITH(-7)},
		{"%+.0d", KIV_WITH(0)},
		{"%+.3i", KIV_WITH(7)},
		{"%+u", KIV_WITH(7)},
		{"%+x", KIV_WITH(255)},
		{"%+s", KIV_WITH("-a")},
		{"% +d", KIV_WITH(7)},
		{"%+ d", KIV_WITH(7)},
		{"%+05d", KIV_WITH(7)},
		{"%+05i", KIV_WITH(7)},
		{"%+05d", KIV_WITH(-7)},
		{"%-+5d", KIV_WITH(7)},
		{"%+05.0d", KIV_WITH(0)},
		{"%+p", KIV_WITH(pointer_255)},
		{"%+5p|", KIV_WITH(pointer_255)},
		{"%+8p|%-+8p|", KIV_WITH(pointer_255, pointer_255)},
		{"% +p", KIV_WITH(pointer_255)},
	});
}

TEST(AgreesWithC, AppliesTheAlternateForm)
{
	// Zero fill goes between prefix and digits and the prefix counts towards the width: "%#05x" of
	// 31 is 0x01f. No row has the value 0, for which C drops the prefix and the language keeps it.
	expect_as_c({
		{"%#x", KIV_WITH(255)},
		{"%#X", KIV_WITH(255)},
		{"%#.3x", KIV_WITH(255)},
		{"%#5x", KIV_WITH(31)},
		{"%#05x", KIV_WITH(31)},
		{"%#08x", KIV_WITH(255)},
		{"%#08X", KIV_WITH(255)},
	});
}

TEST(AgreesWithC, AppliesTheBlankFlag)
{
	// The blank takes the place of a sign and counts towards the width: "% 05d" of 7 is a blank
	// and 0007. It is added even when the width is already full, so "% -5d" of 12345 is six bytes.
	expect_as_c({
		{"% d", KIV_WITH(7)},
		{"% d", KIV_WITH(0)},
		{"% d", KIV_WITH(-7)},
		{"% 5d", KIV_WITH(7)},
		{"% 05d", KIV_WITH(7)},
		{"% 05d", KIV_WITH(0)},
		{"% 05d", KIV_WITH(-7)},
		{"% 01d", KIV_WITH(0)},
		{"% -5d", KIV_WITH(7)},
		{"% -5d", KIV_WITH(0)},
		{"% -5d", KIV_WITH(12345)},
		{"% .3d", KIV_WITH(7)},
		{"% .0d", KIV_WITH(0)},
		{"% 05.0d", KIV_WITH(0)},
		{"% s", KIV_WITH("hi")},
		{"% c", KIV_WITH('A')},
		{"% %", KIV_NO_ARGUMENTS},
	});
}

TEST(AgreesWithC, PadsToTheWidth)
{
	// A width never cuts: "%2d" of 12345 keeps all five digits. The minus turns zero fill off, and
	// the NUL of "%c" counts as one column, so "%5c" of 0 is four blanks and a NUL.
	expect_as_c({
		{"%5d", KIV_WITH(7)},
		{"%5d", KIV_WITH(-7)},
		{"%-5d", KIV_WITH(7)},
		{"%-5d", KIV_WITH(-7)},
		{"%05d", KIV_WITH(7)},
		{"%05d", KIV_WITH(-7)},
		{"%05i", KIV_WITH(-7)},
		{"%-05d", KIV_WITH(7)},
		{"%-05d", KIV_WITH(-7)},
		{"%2d", KIV_WITH(12345)},
		{"%20d", KIV_WITH(-7)},
		{"%020d", KIV_WITH(7)},
		{"%020d", KIV_WITH(-7)},
		{"%06ld", KIV_WITH(-7L)},
		{"%05hhi", KIV_WITH(-7)},
		{"%8p", KIV_WITH(pointer_255)},
		{"%10s", KIV_WITH(null_string)},
		{"%5c", KIV_WITH(65)},
		{"%5c", KIV_WITH(0)},
		{"%-5c", KIV_WITH(0)},
		{"%-02c", KIV_WITH(0)},
	});
}

TEST(AgreesWithC, WidensAndCutsToThePrecision)
{
	// For numbers the precision is a minimum of digits, sign not counted: "%.12d" of INT_MIN is
	// -002147483648. For strings it is a maximum, and c ignores it. It also turns zero fill off,
	// so "%010.3d" of -7 is six blanks and -007. A precision of 0 empties only the value 0.
	expect_as_c({
		{"%.3d", KIV_WITH(-7)},
		{"%.12d", KIV_WITH(INT_MIN)},
		{"%.2d", KIV_WITH(0)},
		{"%.5x", KIV_WITH(255)},
		{"%.0d", KIV_WITH(0)},
		{"%.0d", KIV_WITH(1)},
		{"%.0x", KIV_WITH(0)},
		{"%.x", KIV_WITH(0)},
		{"%.0u", KIV_WITH(0)},
		{"%.0s", KIV_WITH("0")},
		{"%.9s", KIV_WITH("hello")},
		{"%.0c", KIV_WITH('0')},
		{"%.0c", KIV_WITH('A')},
		{"%.0c", KIV_WITH(0)},
		{"%5.3d", KIV_WITH(7)},
		{"%5.3d", KIV_WITH(-7)},
		{"%05.3d", KIV_WITH(7)},
		{"%010.3d", KIV_WITH(-7)},
		{"%-010.3d", KIV_WITH(7)},
		{"%5.0d", KIV_WITH(0)},
		{"%08.5x", KIV_WITH(255)},
		{"%5.2s", KIV_WITH("hello")},
		{"%-5.2s", KIV_WITH("hello")},
		{"%05.3s", KIV_WITH("hello")},
		{"%05.1c", KIV_WITH('A')},
		{"%5.0c", KIV_WITH('0')},
		{"%5.0c", KIV_WITH(0)},
		{"%-5.3ld|%5.3d", KIV_WITH(-7L, 7)},
	});
}

// Where the format language and C part ways, each group a line of the table
// of differences of docs/format.md, in its order.  glibc must give something
// else for every row; a row it agrees with belongs with AgreesWithC.
struct Difference {
	// Serves as the trace of the group, so a failure points at the line of the page.
	const char *line;
	// These carry bytes and result themselves, since C cannot be the reference here.
	std::vector<Expected> rows;
};

// A row that ends in -1 lists the bytes of the words finished before the failure. In "%*5d" the
// digit continues the fetched number, so 3 becomes 35: 34 blanks and the 9. In "%#05d" the prefix
// is part of the padded text, so the zeros come first: 000X7. An expected text holding a NUL needs
// the s suffix, or it would end there.
const std::vector<Difference> differences = {
	{"\"%#x\" of 0: the prefix stays",
		{
			{"%#x", KIV_WITH(0), "0x0", 3},
			{"%#08x", KIV_WITH(0), "0x000000", 8},
		}},
	{"\"%#.0x\" of 0: the prefix alone",
		{
			{"%#.0x", KIV_WITH(0), "0x", 2},
		}},
	{"\"%#d\": # prefixes every conversion, 0X unless x",
		{
			{"%#d", KIV_WITH(7), "0X7", 3},
			{"%#05d", KIV_WITH(7), "000X7", 5},
			{"%#c", KIV_WITH('A'), "0XA", 3},
		}},
	{"\"%#s\": 0X in front of the string",
		{
			{"%#s", KIV_WITH("hi"), "0Xhi", 4},
		}},
	{"\"% x\", \"% u\": the blank applies to d i u x X",
		{
			{"% u", KIV_WITH(7), " 7", 2},
			{"% x", KIV_WITH(255), " ff", 3},
			{"% 05x", KIV_WITH(255), " 00ff", 5},
			{"% #x", KIV_WITH(255), " 0xff", 5},
			{"% #x", KIV_WITH(0), " 0x0", 4},
			{"% #06x", KIV_WITH(255), " 0x00ff", 7},
		}},
	{"\"% p\": no blank for p",
		{
			{"% p", KIV_WITH(pointer_255), "0xff", 4},
		}},
	{"\"%p\" of null: 0x0",
		{
			{"%p", KIV_WITH(null_pointer), "0x0", 3},
			{"%+p", KIV_WITH(null_pointer), "+0x0", 4},
		}},
	{"\"%.0p\" of null: 0x, a precision of 0 empties the zero of p too",
		{
			{"%.0p", KIV_WITH(null_pointer), "0x", 2},
			{"%+.0p", KIV_WITH(null_pointer), "+0x", 3},
			{"%5.0p", KIV_WITH(null_pointer), "   0x", 5},
		}},
	{"\"%#p\": the # prefix after 0x",
		{
			{"%#p", KIV_WITH(pointer_255), "0x0Xff", 6},
			{"%#08p", KIV_WITH(pointer_255), "000x0Xff", 8},
			{"%+#p", KIV_WITH(pointer_255), "+0x0Xff", 7},
		}},
	{"\"%08p\", \"%+08p\": zeros in front of the prefix, the sign in front of them",
		{
			{"%08p", KIV_WITH(pointer_255), "00000xff", 8},
			{"%+08p", KIV_WITH(pointer_255), "+0000xff", 8},
		}},
	{"\"%.5p\": a precision never widens p",
		{
			{"%.5p", KIV_WITH(pointer_255), "0xff", 4},
			{"%+.5p", KIV_WITH(pointer_255), "+0xff", 5},
		}},
	{"\"%.3s\" of null: the text (null), cut",
		{
			{"%.3s", KIV_WITH(null_string), "(nu", 3},
		}},
	{"\"%5%\": the width applies",
		{
			{"%5%", KIV_NO_ARGUMENTS, "    %", 5},
			{"%5%d", KIV_NO_ARGUMENTS, "    %d", 6},
			{"%*%", KIV_WITH(3), "  %", 3},
			{"%-5%", KIV_NO_ARGUMENTS, "%    ", 5},
			{"%05%", KIV_NO_ARGUMENTS, "0000%", 5},
			{"%05.%", KIV_NO_ARGUMENTS, "    %", 5},
		}},
	{"\"%05s\", \"%05c\": zero fill for texts too, their signs left alone",
		{
			{"%05s", KIV_WITH("a-b"), "00a-b", 5},
			{"%05s", KIV_WITH("+x"), "000+x", 5},
			{"%05s", KIV_WITH("-"), "0000-", 5},
			{"%05c", KIV_WITH('-'), "0000-", 5},
			{"%05c", KIV_WITH('+'), "0000+", 5},
			{"%05c", KIV_WITH(0), "0000\0"s, 5},
		}},
	{"\"%.*s\" of -1: a negative precision cuts to nothing",
		{
			{"%.*s", KIV_WITH(-1, "hello"), "", 0},
		}},
	{"\"%05.*d\" of -1: any precision turns zero fill off",
		{
			{"%05.*d", KIV_WITH(-1, 7), "    7", 5},
		}},
	{"\"%*5d\": digits after a * follow its number",
		{
			{"%*5d", KIV_WITH(3, 9), std::string(34, ' ') + "9", 35},
			{"%*.*5d", KIV_WITH(3, 7, 9), std::string(74, '0') + "9", 75},
		}},
	{"\"%hhd\", \"%hu\": h and hh change nothing",
		{
			{"%hhd", KIV_WITH(300), "300", 3},
			{"%hu", KIV_WITH(65537U), "65537", 5},
		}},
	{"\"%lc\", \"%ls\": bytes, no wide characters",
		{
			{"%lc", KIV_WITH(321L), "A", 1},
			{"%ls", KIV_WITH(hi_padded), "hi", 2},
		}},
	{"\"%e\", \"%n\": no floating point, no count: -1",
		{
			{"ab%e", KIV_WITH(1.5), "ab", -1},
			{"%f", KIV_WITH(1.5), "", -1},
			{"x%gy", KIV_WITH(1.5), "x", -1},
			{"ab%n", KIV_WITH(&unused_count), "ab", -1},
			{"%d|%e|%d", KIV_WITH(1, 1.5, 2), "1|", -1},
		}},
	{"\"%zu\", \"%o\", \"%Ld\", \"%Id\", \"%b\": conversions of C that the language lacks: -1",
		kiv_test::foreign_conversions},
	{"\"%5\", \"%5q\": a conversion without its letter fails",
		{
			{"x%5q", KIV_NO_ARGUMENTS, "x", -1},
			{"%hq", KIV_NO_ARGUMENTS, "", -1},
			{"%5.5.5d", KIV_WITH(7), "", -1},
			{"%ll5d", KIV_WITH(7), "", -1},
			{"ab%5-d", KIV_WITH(7), "ab", -1},
			{"ab%5.", KIV_NO_ARGUMENTS, "ab", -1},
			{"%d%l", KIV_WITH(1), "1", -1},
		}},
	{"\"%q\", \"100%\": a % that begins no conversion is text",
		{
			{"%q", KIV_NO_ARGUMENTS, "%q", 2},
			{"%Lq", KIV_NO_ARGUMENTS, "%Lq", 3},
			{"%", KIV_NO_ARGUMENTS, "%", 1},
			{"ab%", KIV_NO_ARGUMENTS, "ab%", 3},
			{"100%", KIV_NO_ARGUMENTS, "100%", 4},
			{"%%%", KIV_NO_ARGUMENTS, "%%", 2},
		}},
};

// Checks each row twice: that the family gives what is written out, and that glibc does not, which
// keeps the table free of rows that are no difference.
TEST(DiffersFromC, InEachWayTheFormatPageLists)
{
	for (const Difference &difference : differences) {
		SCOPED_TRACE(difference.line);
		for (const Expected &row : difference.rows) {
			SCOPED_TRACE(kiv_test::trace(row.format, row.arguments));
			kiv_test::expect_from_each_member(row.call, row.format, row.bytes,
				row.result);
			// Run again to compare C with what kiv_printf really did, not with the row's own text,
			// which may be the part that is wrong.
			const Outcome out = kiv_test::run(row.call, row.format);
			const Outcome c =
				kiv_test::run(row.call, row.format, 0, Routine::c_snprintf);
			// Either difference is enough. "ab%n" writes ab in both and differs only in the
			// result, 2 against -1; "%#08x" of 0 returns 8 in both and differs only in its bytes.
			EXPECT_TRUE(c.bytes != out.bytes || c.result != out.result)
				<< "glibc gives the same: the row belongs to AgreesWithC";
		}
	}
}

}  // namespace
