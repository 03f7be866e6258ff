// Whole calls of kiv_printf: the exact bytes on descriptor 1 and the result.
#include "printf_call.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

struct Call {
	const char *format;
	const char *arguments;
	kiv_test::PrintfCall call;
	std::string bytes;
	int result;
};

// Targets of "%n" rows, which fetch nothing.
int unused_count;

void expect_calls(const std::vector<Call> &rows)
{
	for (const Call &row : rows) {
		SCOPED_TRACE("kiv_printf(" + kiv_test::quoted(row.format) + ", " + row.arguments + ")");
		kiv_test::Outcome out = kiv_test::run(row.call, row.format);
		EXPECT_EQ(out.bytes, row.bytes);
		EXPECT_EQ(out.result, row.result);
		EXPECT_EQ(out.live_blocks, 0);
	}
}

const char *const null_string = nullptr;
void *const null_pointer = nullptr;
void *const pointer_255 = reinterpret_cast<void *>(std::uintptr_t{255});
void *const pointer_max = reinterpret_cast<void *>(UINTPTR_MAX);

TEST(KivPrintf, CutsFormatsIntoWordsAndWritesThem)
{
	expect_calls({
		{"abc", KIV_NO_ARGUMENTS, "abc", 3},
		{"", KIV_NO_ARGUMENTS, "", 0},
		{"%%", KIV_NO_ARGUMENTS, "%", 1},
		{"100%", KIV_NO_ARGUMENTS, "100%", 4},
		{"%", KIV_NO_ARGUMENTS, "%", 1},
		{"ab%", KIV_NO_ARGUMENTS, "ab%", 3},
		{"%q", KIV_NO_ARGUMENTS, "%q", 2},
		{"%!x", KIV_NO_ARGUMENTS, "%!x", 3},
		{"%Ld", KIV_NO_ARGUMENTS, "%Ld", 3},
		{"a%%b", KIV_NO_ARGUMENTS, "a%b", 3},
		{"%%%", KIV_NO_ARGUMENTS, "%%", 2},
		{"hello %d", KIV_WITH(5), "hello 5", 7},
		{"%-05.3lxyz", KIV_WITH(255UL), "0ff  yz", 7},
		{"%-5.3ld", KIV_WITH(7L), "007  ", 5},
		{"%hhd", KIV_WITH(300), "300", 3},
		{"a%db", KIV_WITH(5), "a5b", 3},
		{"%d%%", KIV_WITH(12), "12%", 3},
		{"%5%", KIV_NO_ARGUMENTS, "    %", 5},
		{"%5%d", KIV_NO_ARGUMENTS, "    %d", 6},
		{"%c%c", KIV_WITH(65, 0), "A\0"s, 2},
		{"%c %i ", KIV_WITH(65, 65), "A 65 ", 5},
		{"%c %i ", KIV_WITH(72, 72), "H 72 ", 5},
		{"%i\n", KIV_WITH(4321), "4321\n", 5},
		{"usage: ./client [server pid] [message]\n", KIV_NO_ARGUMENTS,
		 "usage: ./client [server pid] [message]\n", 39},
	});
}

// A word that cannot be converted ends the call with -1; the words before it
// stay written, nothing of it is.
TEST(KivPrintf, FailsAtAWordWithoutConversion)
{
	expect_calls({
		{"%5", KIV_NO_ARGUMENTS, "", -1},
		{"x%5q", KIV_NO_ARGUMENTS, "x", -1},
		{"%hq", KIV_NO_ARGUMENTS, "", -1},
		{"%5.5.5d", KIV_WITH(7), "", -1},
		{"%ll5d", KIV_WITH(7), "", -1},
		{"ab%5-d", KIV_WITH(7), "ab", -1},
		{"%-", KIV_NO_ARGUMENTS, "", -1},
		{"ab%5.", KIV_NO_ARGUMENTS, "ab", -1},
		{"%.3", KIV_NO_ARGUMENTS, "", -1},
		{"%l", KIV_NO_ARGUMENTS, "", -1},
		{"%d%l", KIV_WITH(1), "1", -1},
		{"ab%e", KIV_WITH(1.5), "ab", -1},
		{"%f", KIV_WITH(1.5), "", -1},
		{"x%gy", KIV_WITH(1.5), "x", -1},
		{"ab%n", KIV_WITH(&unused_count), "ab", -1},
		{"%d|%e|%d", KIV_WITH(1, 1.5, 2), "1|", -1},
	});
}

TEST(KivPrintf, ConvertsEachLetter)
{
	expect_calls({
		{"%c", KIV_WITH(65), "A", 1},
		{"%c", KIV_WITH(0), "\0"s, 1},
		{"%c", KIV_WITH(321), "A", 1},
		{"%lc", KIV_WITH(321L), "A", 1},
		{"%d", KIV_WITH(INT_MIN), "-2147483648", 11},
		{"%i", KIV_WITH(INT_MAX), "2147483647", 10},
		{"%d", KIV_WITH(0), "0", 1},
		{"%ld", KIV_WITH(LONG_MIN), "-9223372036854775808", 20},
		{"%lld", KIV_WITH(LONG_MAX), "9223372036854775807", 19},
		{"%hhd", KIV_WITH(300), "300", 3},
		{"%u", KIV_WITH(-1), "4294967295", 10},
		{"%hu", KIV_WITH(65537U), "65537", 5},
		{"%lu", KIV_WITH(-1L), "18446744073709551615", 20},
		{"%llu", KIV_WITH(ULONG_MAX), "18446744073709551615", 20},
		{"%x", KIV_WITH(255), "ff", 2},
		{"%X", KIV_WITH(255), "FF", 2},
		{"%x", KIV_WITH(0), "0", 1},
		{"%x", KIV_WITH(-1), "ffffffff", 8},
		{"%X", KIV_WITH(0xABCDEF), "ABCDEF", 6},
		{"%lx", KIV_WITH(0UL), "0", 1},
		{"%lx", KIV_WITH(ULONG_MAX), "ffffffffffffffff", 16},
		{"%lX", KIV_WITH(0x1234567890ABCDEFUL), "1234567890ABCDEF", 16},
		{"%p", KIV_WITH(null_pointer), "0x0", 3},
		{"%p", KIV_WITH(pointer_255), "0xff", 4},
		{"%p", KIV_WITH(pointer_max), "0xffffffffffffffff", 18},
		{"%s", KIV_WITH("hello"), "hello", 5},
		{"%s", KIV_WITH(null_string), "(null)", 6},
		{"%s", KIV_WITH(""), "", 0},
		{"%ls", KIV_WITH("hi"), "hi", 2},
		{"%-%", KIV_NO_ARGUMENTS, "%", 1},
		{"%l%", KIV_NO_ARGUMENTS, "%", 1},
		{"%'d", KIV_WITH(1234567), "1234567", 7},
	});
}

// Each "*" takes the next int, width before precision, before the value.
TEST(KivPrintf, FetchesStarArgumentsInOrder)
{
	expect_calls({
		{"%*d", KIV_WITH(5, 7), "    7", 5},
		{"%*d", KIV_WITH(-5, 7), "7    ", 5},
		{"%.*d", KIV_WITH(3, 7), "007", 3},
		{"%*.*d", KIV_WITH(6, 3, 7), "   007", 6},
		{"%*.*d", KIV_WITH(6, 3, -7), "  -007", 6},
		{"%*5d", KIV_WITH(3, 9), std::string(34, ' ') + "9", 35},
		{"%*.*5d", KIV_WITH(3, 7, 9), std::string(74, '0') + "9", 75},
		{"%.*d", KIV_WITH(-3, 7), "7", 1},
		{"%*d", KIV_WITH(0, 7), "7", 1},
		{"%*d|%d", KIV_WITH(5, 7, 8), "    7|8", 7},
		{"%*s|%.*s", KIV_WITH(4, "ab", 1, "cd"), "  ab|c", 6},
		{"%*%", KIV_WITH(3), "  %", 3},
	});
}

TEST(KivPrintf, AppliesSignAlternateFormAndSpaceFlags)
{
	expect_calls({
		{"%+d", KIV_WITH(7), "+7", 2},
		{"%+d", KIV_WITH(-7), "-7", 2},
		{"%+.0d", KIV_WITH(0), "+", 1},
		{"%+u", KIV_WITH(7), "7", 1},
		{"%+x", KIV_WITH(255), "ff", 2},
		{"%+s", KIV_WITH("-a"), "-a", 2},
		{"%+.3i", KIV_WITH(7), "+007", 4},
		{"% d", KIV_WITH(7), " 7", 2},
		{"% d", KIV_WITH(0), " 0", 2},
		{"% d", KIV_WITH(-7), "-7", 2},
		{"% +d", KIV_WITH(7), "+7", 2},
		{"%+ d", KIV_WITH(7), "+7", 2},
		{"%#x", KIV_WITH(255), "0xff", 4},
		{"%#X", KIV_WITH(255), "0XFF", 4},
		{"%#x", KIV_WITH(0), "0x0", 3},
		{"%#d", KIV_WITH(7), "0X7", 3},
		{"%#s", KIV_WITH("hi"), "0Xhi", 4},
		{"%#c", KIV_WITH('A'), "0XA", 3},
		{"%#.0x", KIV_WITH(0), "0x", 2},
		{"%#08x", KIV_WITH(255), "0x0000ff", 8},
		{"%#08X", KIV_WITH(255), "0X0000FF", 8},
		{"%#08x", KIV_WITH(0), "0x000000", 8},
		{"%#05x", KIV_WITH(31), "0x01f", 5},
		{"%#5x", KIV_WITH(31), " 0x1f", 5},
		{"%#05d", KIV_WITH(7), "000X7", 5},
		{"%#.3x", KIV_WITH(255), "0x0ff", 5},
		{"% 05d", KIV_WITH(7), " 0007", 5},
		{"% 05d", KIV_WITH(0), " 0000", 5},
		{"% 05d", KIV_WITH(-7), "-0007", 5},
		{"% 05x", KIV_WITH(255), " 00ff", 5},
		{"% 01d", KIV_WITH(0), " 0", 2},
		{"% 5d", KIV_WITH(7), "    7", 5},
		{"% -5d", KIV_WITH(7), " 7   ", 5},
		{"% -5d", KIV_WITH(0), " 0   ", 5},
		{"% -5d", KIV_WITH(12345), " 12345", 6},
		{"% .3d", KIV_WITH(7), " 007", 4},
		{"% .0d", KIV_WITH(0), " ", 1},
		{"% u", KIV_WITH(7), " 7", 2},
		{"% x", KIV_WITH(255), " ff", 3},
		{"% #x", KIV_WITH(255), " 0xff", 5},
		{"% #x", KIV_WITH(0), " 0x0", 4},
		{"% #06x", KIV_WITH(255), " 0x00ff", 7},
		{"% s", KIV_WITH("hi"), "hi", 2},
		{"% c", KIV_WITH('A'), "A", 1},
		{"% p", KIV_WITH(pointer_255), "0xff", 4},
		{"% %", KIV_NO_ARGUMENTS, "%", 1},
	});
}

TEST(KivPrintf, ReachesTheEdgesOfPrecisionAndWidth)
{
	expect_calls({
		{"%#p", KIV_WITH(pointer_255), "0x0Xff", 6},
		{"%.5p", KIV_WITH(pointer_255), "0xff", 4},
		{"%.0p", KIV_WITH(null_pointer), "0x", 2},
		{"%.0x", KIV_WITH(0), "", 0},
		{"%.0u", KIV_WITH(0), "", 0},
		{"%.x", KIV_WITH(0), "", 0},
		{"%.0d", KIV_WITH(1), "1", 1},
		{"%.0s", KIV_WITH("0"), "", 0},
		{"%.2d", KIV_WITH(0), "00", 2},
		{"% 05.0d", KIV_WITH(0), "     ", 5},
		{"%+05.0d", KIV_WITH(0), "    +", 5},
		{"%08.5x", KIV_WITH(255), "   000ff", 8},
		{"%05.3s", KIV_WITH("hello"), "  hel", 5},
		{"%05.1c", KIV_WITH('A'), "    A", 5},
		{"%05.%", KIV_NO_ARGUMENTS, "    %", 5},
		{"%.*d", KIV_WITH(-3, 7), "7", 1},
		{"%05.*d", KIV_WITH(-1, 7), "    7", 5},
		{"%.*s", KIV_WITH(-1, "hello"), "", 0},
		{"%4294967301d", KIV_WITH(7), "    7", 5},
		{"%2d", KIV_WITH(12345), "12345", 5},
		{"%05%", KIV_NO_ARGUMENTS, "0000%", 5},
		{"%-5%", KIV_NO_ARGUMENTS, "%    ", 5},
		{"%.3s", KIV_WITH(null_string), "(nu", 3},
		{"%10s", KIV_WITH(null_string), "    (null)", 10},
		{"%-05d", KIV_WITH(-7), "-7   ", 5},
		{"%-010.3d", KIV_WITH(7), "007       ", 10},
		{"%20d", KIV_WITH(-7), std::string(18, ' ') + "-7", 20},
		{"%020d", KIV_WITH(-7), "-" + std::string(18, '0') + "7", 20},
		{"%-5.3ld|%5.3d", KIV_WITH(-7L, 7), "-007 |  007", 11},
	});
}

// Texts of s and c hold no sign: zero fill goes in front of them untouched,
// and a zero precision leaves a character alone.
TEST(KivPrintf, MovesSignsOfNumbersOnly)
{
	expect_calls({
		{"%05s", KIV_WITH("a-b"), "00a-b", 5},
		{"%05s", KIV_WITH("+x"), "000+x", 5},
		{"%05s", KIV_WITH("-"), "0000-", 5},
		{"%05c", KIV_WITH('-'), "0000-", 5},
		{"%05c", KIV_WITH('+'), "0000+", 5},
		{"%05i", KIV_WITH(-7), "-0007", 5},
		{"%+05i", KIV_WITH(7), "+0007", 5},
		{"%+05d", KIV_WITH(-7), "-0007", 5},
		{"%.0c", KIV_WITH('0'), "0", 1},
		{"%5.0c", KIV_WITH('0'), "    0", 5},
		{"%.0c", KIV_WITH('A'), "A", 1},
		{"%.0c", KIV_WITH(0), "\0"s, 1},
		{"%5.0c", KIV_WITH(0), "    \0"s, 5},
	});
}

// A width that reads as negative cannot be honoured.
TEST(KivPrintf, RefusesNegativeWidths)
{
	expect_calls({
		{"%4294967295d", KIV_WITH(7), "", -1},
		{"%2147483648d", KIV_WITH(7), "", -1},
		{"ab%*d", KIV_WITH(INT_MIN, 7), "ab", -1},
		{"%*s", KIV_WITH(INT_MIN, "x"), "", -1},
	});
}

// Whole conversions through the flag pipeline: the head s as the
// pipeline receives it (stars already expanded) and leaves it rewritten.
struct Conversion {
	const char *format;
	const char *arguments;
	kiv_test::PrintfCall call;
	const char *s_in;
	const char *type;
	std::string print_in;
	std::string bytes;
	const char *s_out;
};

const std::vector<Conversion> conversions = {
	{"%5d", KIV_WITH(7), "%5", "d", "7", "    7", "%1"},
	{"%5d", KIV_WITH(-7), "%5", "d", "-7", "   -7", "%1"},
	{"%-5d", KIV_WITH(7), "%-5", "d", "7", "7    ", "%-1"},
	{"%-5d", KIV_WITH(-7), "%-5", "d", "-7", "-7   ", "%-1"},
	{"%05d", KIV_WITH(7), "%05", "d", "7", "00007", "%01"},
	{"%05d", KIV_WITH(-7), "%05", "d", "-7", "-0007", "%01"},
	{"%-05d", KIV_WITH(7), "%-05", "d", "7", "7    ", "%-01"},
	{"%.3d", KIV_WITH(-7), "%.3", "d", "-7", "-007", "%.3"},
	{"%5.3d", KIV_WITH(7), "%5.3", "d", "7", "  007", "%1.3"},
	{"%5.3d", KIV_WITH(-7), "%5.3", "d", "-7", " -007", "%1.3"},
	{"%05.3d", KIV_WITH(7), "%05.3", "d", "7", "  007", "%/1.3"},
	{"%010.3d", KIV_WITH(-7), "%010.3", "d", "-7", "      -007", "%/10.3"},
	{"%.12d", KIV_WITH(INT_MIN), "%.12", "d", "-2147483648", "-002147483648", "%.12"},
	{"%+d", KIV_WITH(7), "%+", "d", "7", "+7", "%+"},
	{"%+d", KIV_WITH(-7), "%+", "d", "-7", "-7", "%+"},
	{"%+05d", KIV_WITH(7), "%+05", "d", "7", "+0007", "%+01"},
	{"%-+5d", KIV_WITH(7), "%-+5", "d", "7", "+7   ", "%-+1"},
	{"%+.0d", KIV_WITH(0), "%+.0", "d", "0", "+", "%+.0"},
	{"% d", KIV_WITH(7), "% ", "d", "7", " 7", "% "},
	{"% d", KIV_WITH(0), "% ", "d", "0", " 0", "% "},
	{"% 5d", KIV_WITH(7), "% 5", "d", "7", "    7", "% 1"},
	{"% 05d", KIV_WITH(7), "% 05", "d", "7", " 0007", "% 01"},
	{"% -5d", KIV_WITH(7), "% -5", "d", "7", " 7   ", "% -1"},
	{"%#x", KIV_WITH(255), "%#", "x", "ff", "0xff", "%#"},
	{"%#x", KIV_WITH(0), "%#", "x", "0", "0x0", "%#"},
	{"%#08x", KIV_WITH(255), "%#08", "x", "ff", "0x0000ff", "%#01"},
	{"%#05x", KIV_WITH(31), "%#05", "x", "1f", "0x01f", "%#01"},
	{"%#.3x", KIV_WITH(255), "%#.3", "x", "ff", "0x0ff", "%#.3"},
	{"%#d", KIV_WITH(7), "%#", "d", "7", "0X7", "%#"},
	{"%.5x", KIV_WITH(255), "%.5", "x", "ff", "000ff", "%.5"},
	{"%p", KIV_WITH(pointer_255), "%", "p", "ff", "0xff", "%"},
	{"%p", KIV_WITH(null_pointer), "%", "p", "0", "0x0", "%"},
	{"%8p", KIV_WITH(pointer_255), "%8", "p", "ff", "    0xff", "%1"},
	{"%08p", KIV_WITH(pointer_255), "%08", "p", "ff", "00000xff", "%01"},
	{"%.0d", KIV_WITH(0), "%.0", "d", "0", "", "%.0"},
	{"%5.0d", KIV_WITH(0), "%5.0", "d", "0", "     ", "%1.0"},
	{"%5.2s", KIV_WITH("hello"), "%5.2", "s", "hello", "   he", "%1.2"},
	{"%-5.2s", KIV_WITH("hello"), "%-5.2", "s", "hello", "he   ", "%-1.2"},
	{"%.9s", KIV_WITH("hello"), "%.9", "s", "hello", "hello", "%.9"},
	{"%c", KIV_WITH(0), "%", "c", "", "\0"s, "%"},
	{"%5c", KIV_WITH(0), "%5", "c", "", "    \0"s, "%1"},
	{"%-5c", KIV_WITH(0), "%-5", "c", "", "\0    "s, "%-1"},
	{"%05c", KIV_WITH(0), "%05", "c", "", "0000\0"s, "%01"},
	{"%5c", KIV_WITH(65), "%5", "c", "A", "    A", "%1"},
	{"%5%", KIV_NO_ARGUMENTS, "%5", "%", "%", "    %", "%1"},
	{"%*d", KIV_WITH(-5, 7), "%-5", "d", "7", "7    ", "%-1"},
	{"%*.*d", KIV_WITH(6, 3, -7), "%6.3", "d", "-7", "  -007", "%1.3"},
	{"%.0x", KIV_WITH(0), "%.0", "x", "0", "", "%.0"},
	{"%#.0x", KIV_WITH(0), "%#.0", "x", "0", "0x", "%#.0"},
	{"% #06x", KIV_WITH(255), "% #06", "x", "ff", " 0x00ff", "% #01"},
	{"%#08p", KIV_WITH(pointer_255), "%#08", "p", "ff", "000x0Xff", "%#01"},
	{"%020d", KIV_WITH(7), "%020", "d", "7", std::string(19, '0') + "7", "%010"},
	{"%+05.0d", KIV_WITH(0), "%+05.0", "d", "0", "    +", "%+/1.0"},
};

TEST(KivPrintf, WritesEachConversionField)
{
	std::vector<Call> rows;
	for (const Conversion &c : conversions)
		rows.push_back({c.format, c.arguments, c.call, c.bytes, static_cast<int>(c.bytes.size())});
	expect_calls(rows);
}

// A heap copy with a spare NUL: the NUL character of c is a text of length 0.
char *heap_copy(const std::string &text)
{
	char *block = static_cast<char *>(calloc(text.size() + 2, 1));
	text.copy(block, text.size());
	return block;
}

// The pipeline alone: the field and its size, and how it leaves s.
TEST(KivFlagTransform, BuildsTheFieldAndRewritesTheHead)
{
	for (const Conversion &c : conversions) {
		SCOPED_TRACE("kiv_flag_transform(" + kiv_test::quoted(c.s_in) + ", " +
			     kiv_test::quoted(c.print_in) + ", " + kiv_test::quoted(c.type) + ")");
		std::string s_in = c.s_in;
		char *s = heap_copy(s_in);
		char *type = heap_copy(c.type);
		int size = 0;
		char *field = kiv_flag_transform(s, heap_copy(c.print_in), type, &size);
		EXPECT_EQ(size, static_cast<int>(c.bytes.size()));
		EXPECT_EQ(field && size >= 0 ? std::string(field, static_cast<size_t>(size)) : "(no field)", c.bytes);
		// Rewritten in place, byte for byte: no NUL stays behind at the width.
		EXPECT_EQ(std::string(s, s_in.size()), c.s_out);
		free(field);
		free(type);
		free(s);
	}
}

}  // namespace
