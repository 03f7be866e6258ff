// Stages of kiv_printf whose own contracts say more than a whole call shows:
// the words cut from a format, the split of a word, which block a stage
// hands back and what it releases, the size it counts, what it leaves in
// the head.  What a stage makes of a whole conversion belongs to the
// whole-call tables, which run through every member of the family.
#include "kiv_internal.h"
#include "printf_call.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using kiv_test::heap_copy;
using kiv_test::quoted;
using kiv_test::shown_call;

struct Cut {
	const char *format;
	std::vector<std::string> words;
};

TEST(NextWord, CutsFormatsIntoWords)
{
	const std::vector<Cut> cuts = {
		{"", {}},
		{"hello %d", {"hello ", "%d"}},
		{"%-05.3lxyz", {"%-05.3lx", "yz"}},
		{"%5.5.5d", {"%5.5", ".5d"}},
		{"%ll5d", {"%ll", "5d"}},
		{"%!x", {"%", "!x"}},
		{"a%%b", {"a", "%%", "b"}},
		{"%%%", {"%%", "%"}},
		{"%%5d", {"%%", "5d"}},
		{"%007d", {"%007d"}},
		{"%5-d", {"%5", "-d"}},
		{"%*5d", {"%*5d"}},
		{"%**d", {"%*", "*d"}},
		{"%.*.*d", {"%.*", ".*d"}},
		{"%*.*5d", {"%*.*5d"}},
		{"%q", {"%", "q"}},
		{"%Ld", {"%Ld"}},
		{"%hqd|", {"%hqd", "|"}},
		{"%L", {"%", "L"}},
		{"%Lq", {"%", "Lq"}},
		{"%Id", {"%Id"}},
		{"%-I5.2hd", {"%-I5.2hd"}},
		{"%I", {"%I"}},
		{"%5Id", {"%5", "Id"}},
		{"%b%B", {"%b", "%B"}},
		{"%-05.3lqz", {"%-05.3l", "qz"}},
		{"%e%f%g%n", {"%e", "%f", "%g", "%n"}},
		{"%hlhlx", {"%hlhlx"}},
		{"%#0- +'12.34hlX!", {"%#0- +'12.34hlX", "!"}},
		{"%", {"%"}},
		{"%-", {"%-"}},
		{"%5.", {"%5."}},
		{"%.3", {"%.3"}},
		{"%l", {"%l"}},
		{"ab%", {"ab", "%"}},
		{"x\n%i\n", {"x\n", "%i", "\n"}},
		{"%c %i ", {"%c", " ", "%i", " "}},
	};
	for (const Cut &cut : cuts) {
		SCOPED_TRACE(quoted(cut.format));
		std::vector<std::string> words;
		const char *cursor = cut.format;
		while (char *word = next_word(&cursor)) {
			words.emplace_back(word);
			free(word);
		}
		EXPECT_EQ(words, cut.words);
		EXPECT_EQ(*cursor, '\0');
		EXPECT_EQ(next_word(&cursor), nullptr);

		std::vector<std::string> lengths;
		for (const char *s = cut.format; int n = word_length(s); s += n)
			lengths.emplace_back(s, static_cast<size_t>(n));
		EXPECT_EQ(lengths, cut.words);
	}
}

TEST(NextWord, MeasuresWidthsAndPrecisions)
{
	const std::vector<std::pair<const char *, int>> rows = {
		{"", 0},
		{"x", 0},
		{"12", 2},
		{"007.", 3},
		{"*", 1},
		{"*12x", 3},
		{"**1", 1},
		{".5", 0},
	};
	for (const auto &[s, length] : rows) {
		SCOPED_TRACE(quoted(s));
		EXPECT_EQ(width_precision(s), length);
	}
}

struct Split {
	const char *word;
	const char *head;  // what the block of the word reads as afterwards
	const char *type;  // null: the word is written as it stands
};

TEST(Specifier, CutsTheWordToItsHeadAndType)
{
	const std::vector<Split> splits = {
		{"abc", "abc", nullptr},
		{"%", "%", nullptr},
		{"%%", "%", nullptr},
		{"%d", "%", "d"},
		{"%-5.3ld", "%-5.3", "ld"},
		{"%hhd", "%", "hhd"},
		{"%*.*d", "%*.*", "d"},
		{"%5%", "%5", "%"},
		{"%h", "%", "h"},
		{"%5", "%5", ""},
		{"%5.", "%5.", ""},
		{"%#0- +'7.*lx", "%#0- +'7.*", "lx"},
		{"%e", "%", "e"},
		{"%-I5d", "%-", "I5d"},
	};
	for (const Split &split : splits) {
		SCOPED_TRACE(quoted(split.word));
		char *s = heap_copy(split.word);
		char *type = specifier(s);
		EXPECT_STREQ(s, split.head);
		if (split.type) {
			EXPECT_STREQ(type, split.type);
		} else {
			EXPECT_EQ(type, nullptr);
		}
		free(type);
		free(s);
	}
}

// Whether a stage hands back the block it was given or a new one, and that
// it leaves no other block behind: it has released the one it replaced.
struct Handed {
	std::string text;
	bool same_block;
	long live_blocks;
};

template <typename Stage> Handed hand_over(const std::string &text, Stage stage)
{
	Handed handed{};
	char *print;
	char *result;
	{
		kiv_test::AllocationFailure none(0);
		print = heap_copy(text);
		result = stage(print);
		handed.live_blocks = kiv_test::live_blocks();
	}
	handed.same_block = result == print;
	handed.text = result ? result : "(null)";
	free(result);
	return handed;
}

struct Widening {
	const char *print;
	int precision;
	const char *result;
	bool same_block;  // the text has enough digits already
};

TEST(PrecisionInt, WidensDigitsNotTheSign)
{
	const std::vector<Widening> rows = {
		{"7", 3, "007", false},
		{"ff", 5, "000ff", false},
		{"-7", 3, "-007", false},
		{"-7", 2, "-07", false},
		{"-2147483648", 12, "-002147483648", false},
		{"123", 3, "123", true},
		{"123", 2, "123", true},
		{"-123", 3, "-123", true},
		{"-7", 1, "-7", true},
		{"7", 0, "7", true},
		{"7", -3, "7", true},
		{"-7", -3, "-7", true},
	};
	for (const Widening &row : rows) {
		SCOPED_TRACE(shown_call("precision_int", quoted(row.print),
			std::to_string(row.precision)));
		Handed handed = hand_over(row.print,
			[&](char *print) { return precision_int(print, row.precision); });
		EXPECT_EQ(handed.text, row.result);
		EXPECT_EQ(handed.same_block, row.same_block);
		EXPECT_EQ(handed.live_blocks, 1);
	}
}

struct Field {
	const char *print;
	const char *s;  // "%" and the flag bytes: the width stage has cut the width off
	int width;
	int nul_character;
	const char *type;
	std::string field;
};

// A new block of exactly width bytes and a terminator, the text released.
// The caller says whether the text is the NUL character, which the field
// then holds as its last text byte; the sign move follows the type.
TEST(WidthFlags, FillsANewBlockOfTheWidth)
{
	const std::vector<Field> rows = {
		{"", "%0", 5, 1, "c", "0000\0"s},
		{"", "%", 5, 1, "c", "    \0"s},
		{"", "%-", 5, 1, "c", "\0    "s},
		{"0X", "%", 5, 1, "c", "  0X\0"s},
		{"0xff", "%#0", 6, 0, "x", "000xff"},
		{"-7", "%0", 5, 0, "d", "-0007"},
		{"a-b", "%0", 5, 0, "s", "00a-b"},
		{"+0xff", "%+0", 8, 0, "p", "+0000xff"},
	};
	for (const Field &row : rows) {
		SCOPED_TRACE(shown_call("width_flags", quoted(row.print), quoted(row.s),
			std::to_string(row.width), std::to_string(row.nul_character),
			quoted(row.type)));
		char *field;
		long live;
		{
			kiv_test::AllocationFailure none(0);
			char *print = heap_copy(row.print);
			field = width_flags(print, row.s, row.width, row.nul_character, row.type);
			live = kiv_test::live_blocks();
		}
		ASSERT_NE(field, nullptr);
		EXPECT_EQ(std::string(field, static_cast<size_t>(row.width)), row.field);
		EXPECT_EQ(field[row.width], '\0');
		EXPECT_EQ(live, 1);
		free(field);
	}
}

struct Widened {
	const char *s;
	const char *type;
	std::string print;
	int size;  // the larger of the width and the text, the NUL character counted
	bool same_block;
};

// The text itself when it fills the width or there is no width, else a new
// field; *size set either way.
TEST(KivWidth, HandsBackTheTextOrANewField)
{
	const std::vector<Widened> rows = {
		{"%5", "d", "7", 5, false},
		{"%2", "d", "12345", 5, true},
		{"%5", "d", "12345", 5, true},
		{"%", "d", "7", 1, true},
		{"%.3", "d", "007", 3, true},
		{"%5", "c", "", 5, false},
		{"%1", "c", "", 1, true},
		{"%", "c", "", 1, true},
	};
	for (const Widened &row : rows) {
		SCOPED_TRACE(shown_call("kiv_width", quoted(row.s), quoted(row.print),
			quoted(row.type)));
		char *s = heap_copy(row.s);
		int size = -1;
		Handed handed = hand_over(row.print,
			[&](char *print) { return kiv_width(s, print, &size, row.type); });
		EXPECT_EQ(size, row.size);
		EXPECT_EQ(handed.same_block, row.same_block);
		EXPECT_EQ(handed.live_blocks, 1);
		EXPECT_STREQ(s, row.s);
		free(s);
	}
}

struct Stage {
	const char *s;
	const char *type;
	const char *print;
	const char *result;
};

// The repair works in place and always hands back the block it was given.
TEST(KivSharpAgain, MovesThePrefixInFrontOfFillZeros)
{
	const std::vector<Stage> rows = {
		{"%#01", "x", "00x1f", "0x01f"},
		{"%#01", "X", "00000XFF", "0X0000FF"},
		{"%#01", "x", "00000xff", "0x0000ff"},
		{"%#01", "x", "000000x0", "0x000000"},
		{"%#01", "lx", "000xff", "0x00ff"},
		{"%#1", "x", " 0x1f", " 0x1f"},
		{"%#", "x", "0x0", "0x0"},
		{"%#01", "d", "000X7", "000X7"},
		{"%#01", "p", "000x0Xff", "000x0Xff"},
		{"%01", "x", "000ff", "000ff"},
	};
	for (const Stage &row : rows) {
		SCOPED_TRACE(shown_call("kiv_sharp_again", quoted(row.s), quoted(row.print),
			quoted(row.type)));
		char *print = heap_copy(row.print);
		char *result = kiv_sharp_again(row.s, print, row.type);
		EXPECT_EQ(result, print);
		EXPECT_STREQ(result, row.result);
		free(result);
	}
}

struct Blank {
	const char *s;
	const char *type;
	std::string print;
	int size;
	std::string written;  // the first size bytes of the result
	bool same_block;
};

// The blank goes in front of the text in a new block, or nowhere and the
// block comes back; size counts the bytes to write, a left-justified field
// giving up its last blank.
TEST(KivSpace, PutsTheBlankAndCountsTheField)
{
	const std::vector<Blank> rows = {
		{"% ", "d", "7", 1, " 7", false},
		{"% ", "d", "-7", 2, "-7", true},
		{"%+ ", "d", "+7", 2, "+7", true},
		{"% 1", "d", "    7", 5, "    7", true},
		{"% -1", "d", "7    ", 5, " 7   ", false},
		{"% -1", "d", "12345", 5, " 12345", false},
		{"% .0", "d", "", 0, " ", false},
		{"% ", "x", "ff", 2, " ff", false},
		{"% ", "s", "hi", 2, "hi", true},
		{"% ", "c", "A", 1, "A", true},
		{"% ", "p", "0xff", 4, "0xff", true},
		{"% ", "%", "%", 1, "%", true},
		{"%", "d", "7", 1, "7", true},
	};
	for (const Blank &row : rows) {
		SCOPED_TRACE(shown_call("kiv_space", quoted(row.s), quoted(row.print),
			quoted(row.type), "size " + std::to_string(row.size)));
		int size = row.size;
		std::string written;
		Handed handed = hand_over(row.print, [&](char *print) {
			char *result = kiv_space(row.s, print, row.type, &size, 0);
			if (result && size >= 0)
				written.assign(result, static_cast<size_t>(size));
			return result;
		});
		EXPECT_EQ(written, row.written);
		EXPECT_EQ(size, static_cast<int>(row.written.size()));
		EXPECT_EQ(handed.same_block, row.same_block);
		EXPECT_EQ(handed.live_blocks, 1);
	}
}

// What the pipeline leaves in the head: a precision writes "/" over its zero
// flags, nothing else is written there.  The text is taken over: the field
// is the one block left.
struct Head {
	const char *s;
	const char *type;
	const char *print;
	const char *s_after;
	int size;
};

TEST(KivFlagTransform, CancelsTheZeroFlagsInTheHead)
{
	const std::vector<Head> rows = {
		{"%05.3", "d", "7", "%/5.3", 5},
		{"%010.3", "d", "-7", "%/10.3", 10},
		{"%0-0.0", "s", "hi", "%/-/.0", 0},
		{"%0 #0.5", "x", "ff", "%/ #/.5", 8},
		{"%05", "d", "7", "%05", 5},
		{"%5.3", "d", "7", "%5.3", 5},
		{"%-+ #'5", "x", "ff", "%-+ #'5", 5},
	};
	for (const Head &row : rows) {
		SCOPED_TRACE(shown_call("kiv_flag_transform", quoted(row.s), quoted(row.print),
			quoted(row.type)));
		char *s = heap_copy(row.s);
		int size = -1;
		Handed handed = hand_over(row.print,
			[&](char *print) { return kiv_flag_transform(s, print, row.type, &size); });
		EXPECT_STREQ(s, row.s_after);
		EXPECT_EQ(size, row.size);
		EXPECT_EQ(handed.live_blocks, 1);
		free(s);
	}
}

// The writing end: the first size bytes, a NUL among them, then both blocks
// released; nothing for a size of 0 or less; -1 when a write fails.
TEST(KivPutWord, WritesSizeBytesAndReleasesBoth)
{
	struct Row {
		std::string text;
		int size;
		bool type;  // a type to release, or null
		std::string written;
		int result;
	};
	const std::vector<Row> rows = {
		{"ab\0c"s, 3, true, "ab\0"s, 3},
		{"abc", 3, false, "abc", 3},
		{"abc", 0, true, "", 0},
		{"abc", -2, true, "", 0},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(shown_call("kiv_put_word", quoted(row.text),
			"size " + std::to_string(row.size)));
		int result;
		long live;
		std::string written = kiv_test::captured([&] {
			kiv_test::AllocationFailure none(0);
			char *type = row.type ? heap_copy("d") : nullptr;
			result = kiv_put_word(heap_copy(row.text), type, row.size);
			live = kiv_test::live_blocks();
		});
		EXPECT_EQ(written, row.written);
		EXPECT_EQ(result, row.result);
		EXPECT_EQ(live, 0);
	}
	int result;
	long live;
	{
		kiv_test::Redirect closed(1, -1);
		kiv_test::AllocationFailure none(0);
		result = kiv_put_word(heap_copy("x"), heap_copy("d"), 1);
		live = kiv_test::live_blocks();
	}
	EXPECT_EQ(result, -1);
	EXPECT_EQ(live, 0);
}

}  // namespace
