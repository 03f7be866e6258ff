// Stages of kiv_printf whose own contracts say more than a whole call shows:
// the words cut from a format, the split of a word, and the stages that
// rewrite a text in place or hand back the block they were given.
#include "libkiv.h"
#include "printf_call.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using kiv_test::quoted;

char *heap_copy(const std::string &text)
{
	char *block = static_cast<char *>(malloc(text.size() + 1));
	text.copy(block, text.size());
	block[text.size()] = '\0';
	return block;
}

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
		{"%Ld", {"%", "Ld"}},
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
		{"", 0}, {"x", 0}, {"12", 2}, {"007.", 3}, {"*", 1}, {"*12x", 3}, {"**1", 1}, {".5", 0},
	};
	for (const auto &[s, length] : rows) {
		SCOPED_TRACE(quoted(s));
		EXPECT_EQ(width_precision(s), length);
	}
}

struct Split {
	const char *word;
	std::string block_after;  // the whole block of the word, NUL bytes included
	const char *type;         // null: the word is written as it stands
};

TEST(Specifier, CutsTheWordToItsHeadAndType)
{
	const std::vector<Split> splits = {
		{"abc", "abc", nullptr},
		{"%", "%", nullptr},
		{"%%", "%\0"s, nullptr},
		{"%d", "%\0"s, "d"},
		{"%-5.3ld", "%-5.3\0\0"s, "ld"},
		{"%hhd", "%\0\0\0"s, "hhd"},
		{"%*.*d", "%*.*\0"s, "d"},
		{"%5%", "%5\0"s, "%"},
		{"%h", "%\0"s, "h"},
		{"%5", "%5", ""},
		{"%5.", "%5.", ""},
		{"%#0- +'7.*lx", "%#0- +'7.*\0\0"s, "lx"},
		{"%e", "%\0"s, "e"},
	};
	for (const Split &split : splits) {
		SCOPED_TRACE(quoted(split.word));
		std::string word = split.word;
		char *s = heap_copy(word);
		char *type = specifier(s);
		EXPECT_EQ(std::string(s, word.size()), split.block_after);
		if (split.type) {
			EXPECT_STREQ(type, split.type);
		} else {
			EXPECT_EQ(type, nullptr);
		}
		free(type);
		free(s);
	}
}

struct Widening {
	const char *print;
	int precision;
	const char *result;
	bool same_block;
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
		SCOPED_TRACE("precision_int(" + quoted(row.print) + ", " + std::to_string(row.precision) + ")");
		char *print = heap_copy(row.print);
		char *result = precision_int(print, row.precision);
		EXPECT_STREQ(result, row.result);
		EXPECT_EQ(result == print, row.same_block);
		free(result);
	}
}

struct Field {
	const char *print;
	const char *s;  // "%" and the flag bytes: the width stage has cut the width off
	int width;
	int zero;
	const char *type;
	std::string field;
};

TEST(WidthFlags, JustifiesFillsAndMovesSignsOfNumbers)
{
	const std::vector<Field> rows = {
		{"7", "%", 5, 0, "d", "    7"},
		{"7", "%-", 5, 0, "d", "7    "},
		{"7", "%0", 5, 0, "d", "00007"},
		{"-7", "%", 5, 0, "d", "   -7"},
		{"-7", "%0", 5, 0, "d", "-0007"},
		{"-7", "%0", 5, 0, "i", "-0007"},
		{"-7", "%0", 6, 0, "ld", "-00007"},
		{"-7", "%0", 5, 0, "hhi", "-0007"},
		{"+7", "%+0", 5, 0, "d", "+0007"},
		{"-7", "%-0", 5, 0, "d", "-7   "},
		{"-7", "%/", 5, 0, "d", "   -7"},
		{"a-b", "%0", 5, 0, "s", "00a-b"},
		{"+x", "%0", 5, 0, "s", "000+x"},
		{"-", "%0", 5, 0, "c", "0000-"},
		{"", "%0", 5, 1, "c", "0000\0"s},
		{"", "%", 5, 1, "c", "    \0"s},
		{"", "%-", 5, 1, "c", "\0    "s},
		{"", "%-0", 2, 1, "c", "\0 "s},
		{"0x0Xff", "%#0", 8, 0, "p", "000x0Xff"},
		{"%", "%0", 5, 0, "%", "0000%"},
		{"0xff", "%#0", 6, 0, "x", "000xff"},
	};
	for (const Field &row : rows) {
		SCOPED_TRACE("width_flags(" + quoted(row.print) + ", " + quoted(row.s) + ", " +
			     std::to_string(row.width) + ", " + std::to_string(row.zero) + ", " +
			     quoted(row.type) + ")");
		// The text of a c conversion is two bytes even for the NUL character.
		char *print = static_cast<char *>(calloc(std::string(row.print).size() + 2, 1));
		std::string(row.print).copy(print, std::string::npos);
		char *field = width_flags(print, row.s, row.width, row.zero, row.type);
		if (field) {
			EXPECT_EQ(std::string(field, static_cast<size_t>(row.width)), row.field);
			EXPECT_EQ(field[row.width], '\0');
		}
		EXPECT_NE(field, nullptr);
		free(field);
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
		SCOPED_TRACE("kiv_sharp_again(" + quoted(row.s) + ", " + quoted(row.print) + ", " +
			     quoted(row.type) + ")");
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
	int fill_zero;
	std::string written;  // the first size bytes of the result
	bool same_block;
};

// The blank goes into a fill zero, in front of the text, or nowhere; a fill
// zero is what the pipeline says it is, not any "0" at the front.
TEST(KivSpace, PutsTheBlankAccordingToTheField)
{
	const std::vector<Blank> rows = {
		{"% ", "d", "7", 1, 0, " 7", false},
		{"% ", "d", "0", 1, 0, " 0", false},
		{"% ", "d", "-7", 2, 0, "-7", true},
		{"%+ ", "d", "+7", 2, 0, "+7", true},
		{"% 1", "d", "    7", 5, 0, "    7", true},
		{"% 01", "d", "00007", 5, 1, " 0007", true},
		{"% 01", "d", "00000", 5, 1, " 0000", true},
		{"% 01", "d", "0", 1, 0, " 0", false},
		{"% -1", "d", "7    ", 5, 0, " 7   ", false},
		{"% -1", "d", "12345", 5, 0, " 12345", false},
		{"% -1", "d", "0    ", 5, 0, " 0   ", false},
		{"% .3", "d", "007", 3, 0, " 007", false},
		{"% .0", "d", "", 0, 0, " ", false},
		{"% ", "u", "7", 1, 0, " 7", false},
		{"% ", "x", "ff", 2, 0, " ff", false},
		{"% ", "X", "FF", 2, 0, " FF", false},
		{"% #", "x", "0xff", 4, 0, " 0xff", false},
		{"% #01", "x", "0x00ff", 6, 0, " 0x00ff", false},
		{"% 01", "x", "000ff", 5, 1, " 00ff", true},
		{"% ", "s", "hi", 2, 0, "hi", true},
		{"% ", "c", "A", 1, 0, "A", true},
		{"% ", "p", "0xff", 4, 0, "0xff", true},
		{"% ", "%", "%", 1, 0, "%", true},
		{"%", "d", "7", 1, 0, "7", true},
	};
	for (const Blank &row : rows) {
		SCOPED_TRACE("kiv_space(" + quoted(row.s) + ", " + quoted(row.print) + ", " + quoted(row.type) +
			     ", size " + std::to_string(row.size) + ", fill_zero " + std::to_string(row.fill_zero) + ")");
		char *print = heap_copy(row.print);
		int size = row.size;
		char *result = kiv_space(row.s, print, row.type, &size, row.fill_zero);
		EXPECT_EQ(size, static_cast<int>(row.written.size()));
		if (result && size >= 0) {
			EXPECT_EQ(std::string(result, static_cast<size_t>(size)), row.written);
		}
		EXPECT_EQ(result == print, row.same_block);
		free(result);
	}
}

}  // namespace
