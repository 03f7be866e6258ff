// Character and number output: kiv_putchar, kiv_putchar_fd, kiv_putnbr,
// kiv_putnbr_fd, kiv_putnbrbase, checked byte for byte.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_fail.hpp"
#include "capture.hpp"
#include "libkiv.h"
#include "text.hpp"

namespace {

using kiv_test::captured;
using kiv_test::FdCapture;

using kiv_test::shown;
using kiv_test::writes_of;

// ---- kiv_putchar, kiv_putchar_fd -------------------------------------------

TEST(KivPutchar, WritesTheByteUnchanged)
{
	for (char c : {'A', '\0', '\n', '\x7F', '\x80', '\xC3', '\xFF'}) {
		// Built from a count and a character, since a NUL byte would end a string made from a
		// pointer.
		std::string byte(1, c);
		SCOPED_TRACE(shown(byte));
		EXPECT_EQ(captured([c] { kiv_putchar(c); }), byte);
	}
}

TEST(KivPutcharFd, WritesToTheGivenDescriptorOnly)
{
	for (char c : {'A', '\0', '\xFF'}) {
		std::string byte(1, c);
		SCOPED_TRACE(shown(byte));
		// Both descriptors are captured, so a byte sent to the wrong one shows up. The texts are
		// taken out before the assertions, whose messages go to standard output.
		FdCapture out(1);
		FdCapture err(2);
		kiv_putchar_fd(c, 2);
		std::string on_err = err.release();
		std::string on_out = out.release();
		EXPECT_EQ(on_err, byte);
		EXPECT_EQ(on_out, "");
	}
}

// ---- kiv_putnbr, kiv_putnbr_fd ---------------------------------------------

struct DecimalCase {
	int n;
	const char *text;
};

// Shared by both decimal tests, so the two functions are held to the same text. INT_MIN has no
// positive counterpart in int, and 1000000000 is the largest power of ten that fits.
const DecimalCase decimal_cases[] = {
	{0, "0"},
	{7, "7"},
	{9, "9"},
	{10, "10"},
	{-1, "-1"},
	{-10, "-10"},
	{1000000000, "1000000000"},
	{2147483647, "2147483647"},
	{-2147483647, "-2147483647"},
	{INT_MIN, "-2147483648"},
};

TEST(KivPutnbr, WritesDecimalToStandardOutput)
{
	for (const DecimalCase &t : decimal_cases) {
		SCOPED_TRACE(t.n);
		EXPECT_EQ(captured([&t] { kiv_putnbr(t.n); }), t.text);
	}
}

TEST(KivPutnbrFd, WritesTheSameDecimalToStandardErrorOnly)
{
	for (const DecimalCase &t : decimal_cases) {
		SCOPED_TRACE(t.n);
		FdCapture out(1);
		FdCapture err(2);
		kiv_putnbr_fd(t.n, 2);
		std::string on_err = err.release();
		std::string on_out = out.release();
		EXPECT_EQ(on_err, t.text);
		EXPECT_EQ(on_out, "");
	}
}

// ---- kiv_putnbrbase --------------------------------------------------------

struct BaseCase {
	int nbr;
	const char *base;
	std::string text;
};

TEST(KivPutnbrbase, WritesTheDigitsOfTheBase)
{
	// INT_MIN has the magnitude 2^31: a one and 31 zeros in binary, 80000000 in hexadecimal. This
	// function accepts more bases than is_base_valid, which refuses white space and bytes from
	// 0x80 up. With a space for 0 and a tab for 1, 5 is 101 and so tab, space, tab.
	const BaseCase cases[] = {
		{72, "01", "1001000"},
		{-61, "01", "-111101"},
		{255, "0123456789ABCDEF", "FF"},
		{5, "ab", "bab"},
		{0, "01", "0"},
		{0, "xyz", "x"},
		{-1, "01", "-1"},
		{INT_MIN, "01", "-1" + std::string(31, '0')},
		{INT_MAX, "01", std::string(31, '1')},
		{INT_MIN, "0123456789", "-2147483648"},
		{INT_MIN, "0123456789abcdef", "-80000000"},
		{-255, "0123456789abcdef", "-ff"},
		// Every byte but + and - may be a digit, white space and 0x80-0xFF too.
		{5, " \t", "\t \t"},
		{2, "\x80\xFF", "\xFF\x80"},
		{-3, "\xC3\xA9", "-\xA9\xA9"},
	};
	for (const BaseCase &t : cases) {
		SCOPED_TRACE(std::to_string(t.nbr) + " in " + shown(t.base));
		EXPECT_EQ(captured([&t] { kiv_putnbrbase(t.nbr, t.base); }), t.text);
	}
}

TEST(KivPutnbrbase, InvalidBaseWritesNothingAtAll)
{
	const char *bases[] = {"", "0", "00", "0120", "0+", "-01", "+", "01-", "\xC3\xC3",
		"ab\xE9\xE9"};
	for (const char *base : bases) {
		// The negative numbers matter here: the base has to be judged before the sign is written,
		// or a lone minus would appear.
		for (int nbr : {0, 72, -61, INT_MIN}) {
			SCOPED_TRACE(std::to_string(nbr) + " in " + shown(base));
			EXPECT_EQ(captured([base, nbr] { kiv_putnbrbase(nbr, base); }), "");
		}
	}
}

// ---- one write per byte ----------------------------------------------------

TEST(KivOutput, EveryByteIsAWriteOfItsOwn)
{
	// Each element is the content of one write call, so output that was gathered into a buffer
	// first would give fewer, longer elements.
	std::vector<std::string> writes = writes_of([] { kiv_putnbr(INT_MIN); });
	EXPECT_EQ(writes,
		(std::vector<std::string>{"-", "2", "1", "4", "7", "4", "8", "3", "6", "4", "8"}));

	writes = writes_of([] { kiv_putnbr_fd(-305, 2); }, 2);
	EXPECT_EQ(writes, (std::vector<std::string>{"-", "3", "0", "5"}));

	writes = writes_of([] { kiv_putnbrbase(INT_MIN, "01"); });
	std::vector<std::string> expected{"-", "1"};
	// Adds 31 separate elements of one zero each, not one string of 31 zeros.
	expected.insert(expected.end(), 31, "0");
	EXPECT_EQ(writes, expected);
}

// The server's signal handlers print with these: no allocation allowed.
TEST(KivOutput, AllocatesNothing)
{
	FdCapture out(1);
	FdCapture err(2);
	// Reset once the captures are set up, and read before release() builds its strings, so that
	// only the calls in between are counted.
	kiv_test::reset_allocation_counters();
	kiv_putchar('x');
	kiv_putchar_fd('y', 2);
	kiv_putnbr(INT_MIN);
	kiv_putnbr_fd(INT_MAX, 2);
	kiv_putnbrbase(INT_MIN, "01");
	// A repeated digit makes this base invalid: the call adds nothing to the expected text, but
	// the refusal must not allocate either.
	kiv_putnbrbase(5, "00");
	long allocated = kiv_test::allocations();
	std::string on_err = err.release();
	std::string on_out = out.release();

	EXPECT_EQ(allocated, 0);
	EXPECT_EQ(on_out, "x-2147483648-1" + std::string(31, '0'));
	EXPECT_EQ(on_err, "y2147483647");
}

}  // namespace
