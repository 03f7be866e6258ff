// Memory and string primitives: kiv_memset, kiv_bzero, kiv_memmove,
// kiv_memalloc, kiv_strnew, kiv_strlen, kiv_strchr, kiv_strchrset,
// kiv_strdup, kiv_strndup, kiv_strcmp, kiv_concat_free.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_fail.hpp"
#include "libkiv.h"
#include "text.hpp"

namespace {

using kiv_test::AllocationFailure;
using namespace std::string_literals;

using kiv_test::shown;

// Offset of p from base, or -1 for null.
long offset(const char *p, const char *base)
{
	return p ? p - base : -1;
}

// ---- kiv_strchr ------------------------------------------------------------

struct StrchrCase {
	const char *s;
	int c;
	long found;  // offset into s, -1 for null
};

TEST(KivStrchr, FindsFirstByteTerminatorIncluded)
{
	const StrchrCase cases[] = {
		{"abc", 'a', 0},
		{"abca", 'a', 0},
		{"abc", 'c', 2},
		{"abc", 'z', -1},
		{"abc", 0, 3},  // the terminator is a byte like any other
		{"", 0, 0},
		{"", 'a', -1},
		{"#0- +'", 0, 6},  // so NUL is a member of every set
		{"#0- +'", '\'', 5},
		{"x\xC8", -56, 1},   // bytes compare as signed chars
		{"x\xC8", 200, -1},  // and c is not reduced to a byte
		{"\xFF", -1, 0},
		{"\xFF", 255, -1},
		{"\x80", -128, 0},
		{"a", 'a' + 256, -1},
	};
	for (const StrchrCase &t : cases) {
		SCOPED_TRACE(shown(t.s) + ", c = " + std::to_string(t.c));
		EXPECT_EQ(offset(kiv_strchr(t.s, t.c), t.s), t.found);
	}
}

// ---- kiv_strchrset ---------------------------------------------------------

struct StrchrsetCase {
	const char *s;
	const char *set;
	long found;  // offset into set, -1 for null
};

TEST(KivStrchrset, PointsIntoSetInTheOrderOfSet)
{
	const StrchrsetCase cases[] = {
		{"ld", "dic", 0},
		{"li", "dic", 1},
		{"ci", "dic", 1},  // i precedes c in the set, whatever s says
		{"x", "dic", -1},
		{"abc", "", -1},
		{"", "abc", -1},  // the terminator of s never matches
		{"+-", "  -12", 2},
		{"+-", "-+", 0},
		{"+-", "+-", 0},
		{"\xE9", "a\xE9", 1},
		{"\xC3\xA9", "\xA9\xC3", 0},
	};
	for (const StrchrsetCase &t : cases) {
		SCOPED_TRACE(shown(t.s) + " in " + shown(t.set));
		EXPECT_EQ(offset(kiv_strchrset(t.s, t.set), t.set), t.found);
	}
}

// ---- kiv_memmove -----------------------------------------------------------

struct MoveCase {
	size_t from;
	size_t to;
	size_t len;
	const char *after;  // the buffer "abcdef" after the move
};

TEST(KivMemmove, OverlappingMovesInBothDirections)
{
	// clang-format off: one move a line
	const MoveCase cases[] = {
		{0, 2, 4, "ababcd"}, {2, 0, 4, "cdefef"}, {0, 1, 5, "aabcde"}, {1, 0, 5, "bcdeff"},
		{0, 3, 3, "abcabc"},                       // adjacent, no overlap
		{3, 0, 3, "defdef"}, {1, 1, 4, "abcdef"},  // dst equal to src
		{0, 3, 0, "abcdef"},                       // nothing to copy
	};
	// clang-format on
	for (const MoveCase &t : cases) {
		SCOPED_TRACE("from " + std::to_string(t.from) + " to " + std::to_string(t.to) + ", "
			+ std::to_string(t.len) + " bytes");
		char buf[] = "abcdef";
		EXPECT_EQ(kiv_memmove(buf + t.to, buf + t.from, t.len), buf + t.to);
		EXPECT_STREQ(buf, t.after);
	}
}

TEST(KivMemmove, LongOverlapsMatchTheCLibrary)
{
	std::vector<unsigned char> start(600);
	for (size_t i = 0; i < start.size(); i++)
		start[i] = static_cast<unsigned char>(i * 7 + 3);
	for (size_t shift : {1u, 8u, 255u}) {
		for (bool up : {true, false}) {
			SCOPED_TRACE(std::to_string(shift) + (up ? " up" : " down"));
			std::vector<unsigned char> ours = start;
			std::vector<unsigned char> libc = start;
			size_t from = up ? 0 : shift;
			size_t to = up ? shift : 0;
			size_t len = start.size() - shift;
			kiv_memmove(ours.data() + to, ours.data() + from, len);
			std::memmove(libc.data() + to, libc.data() + from, len);
			EXPECT_EQ(ours, libc);
		}
	}
}

// ---- kiv_memset and kiv_bzero ----------------------------------------------

struct SetCase {
	int c;
	size_t len;
	std::string after;  // eight bytes of '.' after the call
};

TEST(KivMemset, StoresTheLowByteOfCAndNothingBeyondLen)
{
	const SetCase cases[] = {
		{0x141, 3, "AAA....."s},
		{'z', 8, "zzzzzzzz"s},
		{-1, 2, "\xFF\xFF......"s},
		{0x80, 1, "\x80......."s},
		{0x100, 1, "\0......."s},
		{'z', 0, "........"s},
	};
	for (const SetCase &t : cases) {
		SCOPED_TRACE("c = " + std::to_string(t.c) + ", len " + std::to_string(t.len));
		char buf[8];
		std::memset(buf, '.', sizeof buf);
		EXPECT_EQ(kiv_memset(buf, t.c, t.len), buf);
		EXPECT_EQ(std::string(buf, sizeof buf), t.after);
	}
}

TEST(KivBzero, ZeroesExactlyNBytes)
{
	for (size_t n : {0u, 1u, 5u}) {
		SCOPED_TRACE("n = " + std::to_string(n));
		char buf[6];
		std::memset(buf, '.', sizeof buf);
		kiv_bzero(buf, n);
		EXPECT_EQ(std::string(buf, sizeof buf),
			std::string(n, '\0') + std::string(sizeof buf - n, '.'));
	}
}

// ---- kiv_memalloc and kiv_strnew -------------------------------------------

// A block from alloc must hold size zero bytes.  The block is then dirtied
// and released, and a second one taken, so that a reused block that was not
// cleared shows as well.
template <typename Alloc> void expect_zero_blocks(Alloc alloc, size_t size)
{
	for (int round = 0; round < 2; round++) {
		auto *block = static_cast<unsigned char *>(static_cast<void *>(alloc()));
		ASSERT_NE(block, nullptr);
		EXPECT_EQ(std::vector<unsigned char>(block, block + size),
			std::vector<unsigned char>(size, 0));
		kiv_memset(block, 0xA5, size);
		free(block);
	}
}

TEST(KivMemalloc, SizeZeroIsNullWithoutCallingMalloc)
{
	AllocationFailure next(1);
	void *none = kiv_memalloc(0);
	// Had kiv_memalloc(0) called malloc, it would have used up the failure.
	void *still_failing = kiv_memalloc(1);
	long allocated = kiv_test::allocations();

	EXPECT_EQ(none, nullptr);
	EXPECT_EQ(still_failing, nullptr);
	EXPECT_EQ(allocated, 0);
	free(none);
	free(still_failing);
}

TEST(KivMemalloc, GivesZeroFilledBlocks)
{
	for (size_t size : {1u, 5u, 100u}) {
		SCOPED_TRACE("size " + std::to_string(size));
		expect_zero_blocks([size] { return kiv_memalloc(size); }, size);
	}
}

TEST(KivStrnew, GivesSizePlusOneZeroBytes)
{
	for (size_t size : {0u, 3u, 64u}) {
		SCOPED_TRACE("size " + std::to_string(size));
		expect_zero_blocks([size] { return kiv_strnew(size); }, size + 1);
	}
}

// ---- kiv_strlen, kiv_strdup ------------------------------------------------

TEST(KivStrlen, CountsBytesBeforeTheFirstNul)
{
	EXPECT_EQ(kiv_strlen(""), 0u);
	EXPECT_EQ(kiv_strlen("abc"), 3u);
	EXPECT_EQ(kiv_strlen("\x80\xFF\x01"), 3u);
	EXPECT_EQ(kiv_strlen("ab\0cd"), 2u);
}

TEST(KivStrdup, CopiesIntoANewBlockOfItsOwn)
{
	for (const char *src : {"", "a", "0x", "\xC3\xA9\x80\xFF"}) {
		SCOPED_TRACE(shown(src));
		kiv_test::reset_allocation_counters();
		char *copy = kiv_strdup(src);
		long allocated = kiv_test::allocations();
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(allocated, 1);
		EXPECT_NE(copy, src);
		EXPECT_STREQ(copy, src);
		free(copy);
	}
}

// At most n bytes, fewer when the string ends first; src is read no further
// than its n-th byte, so an array without a terminator will do (each array
// here is a heap block of exactly its bytes).
TEST(KivStrndup, CopiesAtMostNBytesIntoANewBlock)
{
	struct Row {
		std::string src;  // the array's bytes, without a terminator
		size_t n;
		std::string copy;
	};
	const std::vector<Row> rows = {
		{"abc", 3, "abc"},
		{"abc", 2, "ab"},
		{"abc", 0, ""},
		{"ab\0cd"s, 5, "ab"},
		{"\xC3\xA9\x80\xFF", 4, "\xC3\xA9\x80\xFF"},
		{"", 0, ""},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(shown(row.src) + ", n " + std::to_string(row.n));
		char *array = static_cast<char *>(malloc(row.src.size() ? row.src.size() : 1));
		ASSERT_NE(array, nullptr);
		row.src.copy(array, row.src.size());
		kiv_test::reset_allocation_counters();
		char *copy = kiv_strndup(array, row.n);
		long allocated = kiv_test::allocations();
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(allocated, 1);
		EXPECT_NE(copy, array);
		EXPECT_EQ(std::string(copy), row.copy);
		free(copy);
		free(array);
	}
	char *whole = kiv_strndup("terminated", SIZE_MAX);
	EXPECT_STREQ(whole, "terminated");
	free(whole);
}

// ---- kiv_strcmp ------------------------------------------------------------

struct CmpCase {
	const char *s1;
	const char *s2;
	int result;
};

TEST(KivStrcmp, DifferenceOfTheStoppingBytesAsUnsigned)
{
	const CmpCase cases[] = {
		{"0", "0", 0},
		{"", "", 0},
		{"abc", "abc", 0},
		{"a", "ab", -98},
		{"ab", "a", 98},
		{"b", "a", 1},
		{"abd", "abc", 1},
		{"\x80", "a", 31},
		{"a", "\x80", -31},
		{"\xFF", "", 255},
		{"x\xFF", "x\x01", 254},
	};
	for (const CmpCase &t : cases) {
		SCOPED_TRACE(shown(t.s1) + " against " + shown(t.s2));
		EXPECT_EQ(kiv_strcmp(t.s1, t.s2), t.result);
	}
}

// ---- kiv_concat_free -------------------------------------------------------

struct ConcatCase {
	const char *s1;
	const char *s2;
};

TEST(KivConcatFree, JoinsIntoANewStringAndReleasesBoth)
{
	const ConcatCase cases[] = {{"0x", "ff"}, {"", ""}, {"", "ab"}, {"ab", ""},
		{"\xC3", "\xA9\xFF"}};
	for (const ConcatCase &t : cases) {
		SCOPED_TRACE(shown(t.s1) + " + " + shown(t.s2));
		std::string expected = std::string(t.s1) + t.s2;
		char *str1 = kiv_strdup(t.s1);
		char *str2 = kiv_strdup(t.s2);
		ASSERT_NE(str1, nullptr);
		ASSERT_NE(str2, nullptr);
		kiv_test::reset_allocation_counters();
		char *joined = kiv_concat_free(str1, str2);
		long allocated = kiv_test::allocations();
		long released = kiv_test::releases();
		ASSERT_NE(joined, nullptr);
		EXPECT_EQ(allocated, 1);
		EXPECT_EQ(released, 2);
		EXPECT_EQ(std::string(joined), expected);
		free(joined);
	}
}

TEST(KivConcatFree, ReleasesBothAlsoWhenItsAllocationFails)
{
	char *str1 = kiv_strdup("0x");
	char *str2 = kiv_strdup("ff");
	ASSERT_NE(str1, nullptr);
	ASSERT_NE(str2, nullptr);
	AllocationFailure next(1);
	char *joined = kiv_concat_free(str1, str2);
	long released = kiv_test::releases();

	EXPECT_EQ(joined, nullptr);
	EXPECT_EQ(released, 2);
}

// A null argument is an allocation that failed upstream, as in
// kiv_concat_free(kiv_strdup("0x"), text).
TEST(KivConcatFree, NullArgumentGivesNullAndReleasesTheOther)
{
	for (bool first_null : {true, false}) {
		SCOPED_TRACE(first_null ? "str1 null" : "str2 null");
		char *text = kiv_strdup("ff");
		ASSERT_NE(text, nullptr);
		kiv_test::reset_allocation_counters();
		char *joined = first_null ? kiv_concat_free(nullptr, text)
					  : kiv_concat_free(text, nullptr);
		long allocated = kiv_test::allocations();
		long released = kiv_test::releases();
		EXPECT_EQ(joined, nullptr);
		EXPECT_EQ(allocated, 0);
		EXPECT_EQ(released, 1);
	}
}

// ---- allocation failure ----------------------------------------------------

struct Allocator {
	const char *name;
	void *(*call)();
};

TEST(KivAllocators, NullWhenMallocFails)
{
	const Allocator allocators[] = {
		{"kiv_memalloc(5)", [] { return kiv_memalloc(5); }},
		{"kiv_strnew(0)", [] { return static_cast<void *>(kiv_strnew(0)); }},
		{"kiv_strnew(3)", [] { return static_cast<void *>(kiv_strnew(3)); }},
		{"kiv_strdup(\"abc\")", [] { return static_cast<void *>(kiv_strdup("abc")); }},
		{"kiv_strdup(\"\")", [] { return static_cast<void *>(kiv_strdup("")); }},
		{"kiv_strndup(\"abc\", 2)",
			[] { return static_cast<void *>(kiv_strndup("abc", 2)); }},
	};
	for (const Allocator &a : allocators) {
		SCOPED_TRACE(a.name);
		void *result;
		long live;
		{
			AllocationFailure next(1);
			result = a.call();
			live = kiv_test::live_blocks();
		}
		EXPECT_EQ(result, nullptr);
		EXPECT_EQ(live, 0);
		free(result);
	}
}

}  // namespace
