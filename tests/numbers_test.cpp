// Decimal parsing and number-to-text: kiv_atoi, kiv_itoa, kiv_utoa,
// kiv_convertbase_free and its companions.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "alloc_fail.hpp"
#include "kiv_internal.h"
#include "text.hpp"

namespace {

using kiv_test::AllocationFailure;

using kiv_test::shown;

// A base is the string of its digits, and a character's place in it is its value. The two
// hexadecimal bases differ only in the case of the letters, so "FF" is a number in H and no number
// in h.
constexpr const char *D = "0123456789";
constexpr const char *h = "0123456789abcdef";
constexpr const char *H = "0123456789ABCDEF";

// The 92 characters a base may use, in order: '!' to '~' without '+', '-'.
std::string widest_base()
{
	std::string base;
	// '!' is 33 and '~' is 126, which makes 94 characters, 92 without the two signs. The loop ends
	// with c at 127, which still fits a signed char.
	for (char c = '!'; c <= '~'; c++)
		if (c != '+' && c != '-')
			base += c;
	return base;
}

// ---- kiv_atoi --------------------------------------------------------------

struct AtoiCase {
	const char *str;
	int value;
};

TEST(KivAtoi, LeadingNumberAfterWhiteSpaceAndOneSign)
{
	// One sign at most is taken, and a digit must follow it directly: in "+-5" the minus is
	// already a byte that is no digit, so the number is empty and the value 0.
	const AtoiCase cases[] = {
		{"", 0},
		{"abc", 0},
		{" \t\n\v\f\r12", 12},
		{"12abc", 12},
		{"1 2", 1},
		{"+5", 5},
		{"-5", -5},
		{"-0", 0},
		{"007", 7},
		{"+-5", 0},
		{"-+5", 0},
		{"--5", 0},
		{"- 5", 0},
		{"+ 5", 0},
		{"0x1A", 0},
		{"1e3", 1},
		{"\b5", 0},  // 8 and 14 border the white space bytes 9 to 13
		{"\x0e"
		 "5",
			0},
		{"\x85"
		 "5",
			0},  // 0x80-0xFF are neither white space nor digits
		{"\xA0"
		 "5",
			0},
		{"12\xB3", 12},
	};
	for (const AtoiCase &t : cases) {
		SCOPED_TRACE(shown(t.str));
		EXPECT_EQ(kiv_atoi(t.str), t.value);
	}
}

TEST(KivAtoi, BeyondIntWrapsToTheLow32Bits)
{
	// The text is read as a long and then cut to int. 4294967297 is 2^32 + 1, whose low 32 bits
	// are 1; -2147483649 has the low bits 0x7FFFFFFF, which is 2147483647.
	const AtoiCase cases[] = {
		{"2147483647", 2147483647},
		{"2147483648", INT_MIN},
		{"-2147483648", INT_MIN},
		{"-2147483649", 2147483647},
		{"4294967296", 0},
		{"4294967297", 1},
		{"-4294967297", -1},
	};
	for (const AtoiCase &t : cases) {
		SCOPED_TRACE(shown(t.str));
		EXPECT_EQ(kiv_atoi(t.str), t.value);
	}
}

TEST(KivAtoi, BeyondLongClampsBeforeTheCut)
{
	// Past the range of long the value stays at the nearer limit, and the cut comes after.
	// LONG_MAX ends in 32 one bits, hence -1, and LONG_MIN in 32 zero bits, hence 0. Plain
	// wrapping would turn 9223372036854775808 into 0 instead of -1. 9999999999999999990 has 19
	// digits like LONG_MAX, so counting digits would not detect that it is too large.
	const AtoiCase cases[] = {
		{"9223372036854775806", -2}, {"9223372036854775807", -1},
		{"9223372036854775808", -1}, {"99999999999999999999", -1},
		{"9999999999999999990", -1}, {"-9223372036854775807", 1},
		{"-9223372036854775808", 0}, {"-9223372036854775809", 0},
		{"-99999999999999999999", 0},
		{"00000000000000000000000000042", 42},  // leading zeros never overflow
	};
	for (const AtoiCase &t : cases) {
		SCOPED_TRACE(shown(t.str));
		EXPECT_EQ(kiv_atoi(t.str), t.value);
	}
}

// ---- kiv_itoa, kiv_utoa ----------------------------------------------------

template <typename Int> struct ToTextCase {
	Int n;
	const char *text;
};

// Checks that make() gives text in a block of its own and nothing else.
template <typename Make> void expect_new_text(Make make, const char *text)
{
	// The counters are reset just before the call and read just after it, so that nothing the
	// assertions allocate can enter the count.
	kiv_test::reset_allocation_counters();
	char *result = make();
	long allocated = kiv_test::allocations();
	// In a helper, ASSERT_NE returns from the helper only; the caller's loop goes on with its next
	// row.
	ASSERT_NE(result, nullptr);
	EXPECT_EQ(allocated, 1);
	EXPECT_STREQ(result, text);
	free(result);
}

TEST(KivItoa, SignedDecimalUpToTheLimits)
{
	// -2147483649 would change if n were narrowed to int. LONG_MIN is the one value whose
	// magnitude does not fit a long, so it cannot simply be negated.
	const ToTextCase<long> cases[] = {
		{0, "0"},
		{7, "7"},
		{10, "10"},
		{-1, "-1"},
		{-9, "-9"},
		{-10, "-10"},
		{-2147483649L, "-2147483649"},
		{LONG_MAX, "9223372036854775807"},
		{LONG_MIN, "-9223372036854775808"},
	};
	for (const ToTextCase<long> &t : cases) {
		SCOPED_TRACE(t.n);
		expect_new_text([&t] { return kiv_itoa(t.n); }, t.text);
	}
}

TEST(KivUtoa, UnsignedDecimalUpToTheLimit)
{
	// 1UL << 63 is the first value that would come out negative if it were treated as a long.
	const ToTextCase<unsigned long> cases[] = {
		{0, "0"},
		{9, "9"},
		{10, "10"},
		{255, "255"},
		{1UL << 63, "9223372036854775808"},
		{ULONG_MAX, "18446744073709551615"},
	};
	for (const ToTextCase<unsigned long> &t : cases) {
		SCOPED_TRACE(t.n);
		expect_new_text([&t] { return kiv_utoa(t.n); }, t.text);
	}
}

struct Maker {
	const char *name;
	// A plain function pointer is enough because the lambdas in the table capture nothing; each
	// has its arguments written into it.
	char *(*call)();
};

TEST(KivNumberText, NullWhenMallocFails)
{
	const Maker makers[] = {
		{"kiv_itoa(0)", [] { return kiv_itoa(0); }},
		{"kiv_itoa(LONG_MIN)", [] { return kiv_itoa(LONG_MIN); }},
		{"kiv_utoa(ULONG_MAX)", [] { return kiv_utoa(ULONG_MAX); }},
		{"decimal_2_base(255, h, 1)", [] { return decimal_2_base(255, h, 1); }},
	};
	for (const Maker &m : makers) {
		SCOPED_TRACE(m.name);
		char *result;
		long live;
		{
			// The failure is armed for the call alone. The inner scope ends it before the
			// assertions, which may need memory themselves.
			AllocationFailure next(1);
			result = m.call();
			live = kiv_test::live_blocks();
		}
		EXPECT_EQ(result, nullptr);
		EXPECT_EQ(live, 0);
		// Null when the test passes, and free accepts null; a block returned by mistake is still
		// released.
		free(result);
	}
}

// ---- kiv_convertbase_free --------------------------------------------------

struct ConvertCase {
	std::string nbr;
	std::string from;
	std::string to;
	// Only a pointer is kept, so a computed text must outlive the table. That is why the test
	// below holds its 64 ones in a named string.
	const char *result;  // null when the conversion fails
	bool released;       // whether nbr is gone afterwards
};

TEST(KivConvertbaseFree, ResultAndOwnershipOfNbr)
{
	const std::string B92 = widest_base();
	const std::string ones(64, '1');
	// 18446744073709551615 is 2^64 - 1, sixteen f digits or 64 binary ones, and one more is
	// refused. The minus is kept apart from the magnitude, so the same limit holds below zero and
	// "-0" keeps its sign. In the 92-digit base '~' is the last digit, worth 91, so "~~" is 91 *
	// 92 + 91 = 8463.
	const ConvertCase cases[] = {
		{"0", D, h, "0", true},
		{"255", D, h, "ff", true},
		{"255", D, H, "FF", true},
		{"4294967295", D, h, "ffffffff", true},
		{"18446744073709551615", D, h, "ffffffffffffffff", true},
		{"18446744073709551615", D, H, "FFFFFFFFFFFFFFFF", true},
		{"18446744073709551615", D, "01", ones.c_str(), true},
		{"18446744073709551616", D, h, nullptr, false},
		{"-255", D, h, "-ff", true},
		{"-0", D, h, "-0", true},
		{"-18446744073709551615", D, h, "-ffffffffffffffff", true},
		{"000255", D, h, "ff", true},
		{"255", D, "01", "11111111", true},
		{"ff", h, D, "255", true},
		{"FF", H, D, "255", true},
		{"FF", h, D, nullptr, false},
		{"ffffffffffffffff", h, D, "18446744073709551615", true},
		{"10000000000000000", h, D, nullptr, false},
		{"1" + std::string(64, '0'), "01", D, nullptr, false},
		{"91", D, B92, "~", true},
		{"~~", B92, D, "8463", true},
		{"", D, h, nullptr, false},
		{"-", D, h, nullptr, false},
		{"--5", D, h, nullptr, false},
		{"+5", D, h, nullptr, false},
		{"2 5", D, h, nullptr, false},
		{"12a", D, h, nullptr, false},
		{"255", "0", h, nullptr, false},
		{"255", "0120", h, nullptr, false},
		{"255", D, "01+", nullptr, false},
		{"255", D, "0 1", nullptr, false},
		{"255", D, "010", nullptr, false},
		{"255", D, "01\x7F", nullptr, false},
		{"255", D, "0\xC3\xA9", nullptr, false},
		{"255", D, "", nullptr, false},
	};
	for (const ConvertCase &t : cases) {
		SCOPED_TRACE(testing::PrintToString(t.nbr) + " from "
			+ testing::PrintToString(t.from) + " to " + testing::PrintToString(t.to));
		char *nbr = kiv_strdup(t.nbr.c_str());
		ASSERT_NE(nbr, nullptr);
		// Reset after kiv_strdup, so the counts below belong to the conversion alone.
		kiv_test::reset_allocation_counters();
		char *result = kiv_convertbase_free(nbr, t.from.c_str(), t.to.c_str());
		long allocated = kiv_test::allocations();
		long released = kiv_test::releases();
		// Success costs one allocation, the result itself. A refusal must come before anything is
		// allocated.
		if (t.result) {
			ASSERT_NE(result, nullptr);
			EXPECT_STREQ(result, t.result);
			EXPECT_EQ(allocated, 1);
		} else {
			EXPECT_EQ(result, nullptr);
			EXPECT_EQ(allocated, 0);
		}
		// Ownership follows the outcome: a successful conversion has released nbr, and freeing it
		// again here would be a double free. After refused input it still belongs to the caller.
		EXPECT_EQ(released, t.released ? 1 : 0);
		if (!t.released) {
			EXPECT_EQ(std::string(nbr), t.nbr);  // untouched, and still ours
			free(nbr);
		}
		free(result);
	}
}

TEST(KivConvertbaseFree, FailedFinalAllocationHasReleasedNbr)
{
	// Null does not always leave nbr with the caller. Here the input is valid and only the
	// allocation of the result fails, after nbr was released, so the test must not free it.
	for (const char *text : {"255", "-0"}) {
		SCOPED_TRACE(text);
		char *nbr = kiv_strdup(text);
		ASSERT_NE(nbr, nullptr);
		char *result;
		long released;
		{
			AllocationFailure next(1);
			result = kiv_convertbase_free(nbr, D, h);
			released = kiv_test::releases();
		}
		EXPECT_EQ(result, nullptr);
		EXPECT_EQ(released, 1);
	}
}

// ---- the companions --------------------------------------------------------

struct BaseValidity {
	std::string base;
	int valid;
};

TEST(IsBaseValid, TwoOrMoreDistinctPrintableDigitsWithoutSigns)
{
	// The last row is the widest base with its first character added again at the end: a repeat
	// must be found even between the two ends of the longest base.
	const BaseValidity cases[] = {
		{"01", 1},
		{"!~", 1},
		{D, 1},
		{widest_base(), 1},
		{"", 0},
		{"0", 0},
		{"0120", 0},
		{"01 ", 0},
		{"ab-", 0},
		{"ab+", 0},
		{"+ab", 0},
		{"a\t", 0},
		{"ab\x7F", 0},
		{"\xC3\xA9", 0},
		{"ab\x80", 0},
		{"ab\xFF", 0},
		{widest_base() + "!", 0},
	};
	for (const BaseValidity &t : cases) {
		SCOPED_TRACE(testing::PrintToString(t.base));
		EXPECT_EQ(is_base_valid(t.base.c_str()), t.valid);
	}
}

struct NbrValidity {
	const char *nbr;
	const char *base;
	int valid;
};

TEST(IsNbrValid, NonEmptyDigitsOfAValidBase)
{
	// A sign is no digit, so "-5" is refused here although kiv_convertbase_free converts "-255":
	// the minus has to be dealt with before the digits are checked.
	const NbrValidity cases[] = {
		{"007", D, 1},
		{"ff", h, 1},
		{"", D, 0},
		{"-5", D, 0},
		{"+5", D, 0},
		{"12a", D, 0},
		{"FF", h, 0},
		{"00", "0", 0},  // every digit found, but the base is not valid
		{"01", "0120", 0},
	};
	for (const NbrValidity &t : cases) {
		SCOPED_TRACE(shown(t.nbr) + " in " + shown(t.base));
		EXPECT_EQ(is_nbr_valid(t.nbr, t.base), t.valid);
	}
}

struct ReadCase {
	const char *nbr;
	const char *base;
	unsigned long value;  // when error stays 0
	int error;
};

// base_2_decimal of each row: the error as the row says, and the value when
// there is none.
template <std::size_t N> void expect_reads(const ReadCase (&cases)[N])
{
	for (const ReadCase &t : cases) {
		SCOPED_TRACE(shown(t.nbr) + " in " + shown(t.base));
		int error = 0;
		unsigned long value = base_2_decimal(t.nbr, t.base, &error);
		EXPECT_EQ(error, t.error);
		// On an error the value means nothing, and the 0 in such rows is only a filler.
		if (t.error == 0) {
			EXPECT_EQ(value, t.value);
		}
	}
}

TEST(Base2Decimal, ExactUpTo64BitsThenError)
{
	const std::string ones(64, '1');
	const std::string one_then_zeros = "1" + std::string(64, '0');
	// The two decimal overflows happen at different steps. For ...616 the product
	// 1844674407370955161 * 10 still fits and adding 6 goes over; for ...620 the product
	// 1844674407370955162 * 10 is already too large. In "xyz" the digits x, y, z are worth 0, 1,
	// 2, so "zyx" is 18 + 3 + 0 = 21.
	const ReadCase cases[] = {
		{"0", D, 0, 0},
		{"000255", D, 255, 0},
		{"18446744073709551615", D, ULONG_MAX, 0},
		{"18446744073709551616", D, 0, 1},
		{"18446744073709551620", D, 0, 1},
		{"99999999999999999999", D, 0, 1},
		{"ffffffffffffffff", h, ULONG_MAX, 0},
		{"10000000000000000", h, 0, 1},
		{ones.c_str(), "01", ULONG_MAX, 0},
		{one_then_zeros.c_str(), "01", 0, 1},
		{"zyx", "xyz", 2 * 9 + 1 * 3 + 0, 0},
	};
	expect_reads(cases);
}

struct WriteCase {
	unsigned long decimal;
	const char *base;
	int minus;
	const char *text;
};

TEST(Decimal2Base, DigitsOfTheBaseAfterAnOptionalMinus)
{
	// 5 is 101 in base two, and with a for 0 and b for 1 that reads "bab". Zero still gives one
	// digit, and its minus is written when asked for.
	const WriteCase cases[] = {
		{0, D, 0, "0"},
		{0, D, 1, "-0"},
		{255, h, 0, "ff"},
		{255, h, 1, "-ff"},
		{5, "ab", 0, "bab"},
		{ULONG_MAX, H, 1, "-FFFFFFFFFFFFFFFF"},
		{ULONG_MAX, D, 0, "18446744073709551615"},
	};
	for (const WriteCase &t : cases) {
		SCOPED_TRACE(std::to_string(t.decimal) + " in " + shown(t.base)
			+ (t.minus ? " with -" : ""));
		expect_new_text([&t] { return decimal_2_base(t.decimal, t.base, t.minus); },
			t.text);
	}
}

// Called from outside with what kiv_convertbase_free would have refused: an
// invalid base (with one digit it would loop for ever, with none divide by zero), a
// byte that is no digit (a silent garbage value), a minus other than 0 or 1
// (a write before the block).  Each is refused.
TEST(Base2Decimal, InvalidBaseOrDigitIsAnError)
{
	// The base is checked even when there is no digit to read, so "" in "0" is an error, while ""
	// in a valid base reads as 0 without one.
	const ReadCase cases[] = {
		{"5", "", 0, 1},
		{"0", "0", 0, 1},
		{"1", "010", 0, 1},
		{"1", "01+", 0, 1},
		{"12a", D, 0, 1},
		{"-5", D, 0, 1},
		{"FF", h, 0, 1},
		{"", "0", 0, 1},
		{"", D, 0, 0},
	};
	expect_reads(cases);
}

TEST(Decimal2Base, InvalidBaseOrMinusGivesNull)
{
	// The minus values 2 and -1 lie just outside the two allowed, 0 and 1, and come with a valid
	// base, so that only the minus can be the reason for the null.
	const WriteCase cases[] = {
		{5, "", 0, nullptr},
		{5, "0", 0, nullptr},
		{5, "010", 0, nullptr},
		{5, "0 1", 1, nullptr},
		{255, h, 2, nullptr},
		{255, h, -1, nullptr},
	};
	for (const WriteCase &t : cases) {
		SCOPED_TRACE(std::to_string(t.decimal) + " in " + shown(t.base) + ", minus "
			+ std::to_string(t.minus));
		long live;
		char *text;
		{
			AllocationFailure none(0);
			text = decimal_2_base(t.decimal, t.base, t.minus);
			live = kiv_test::live_blocks();
		}
		EXPECT_EQ(text, nullptr);
		EXPECT_EQ(live, 0);
		free(text);
	}
}

}  // namespace
