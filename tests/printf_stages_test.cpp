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

using kiv_test::heap_copy;
using kiv_test::quoted;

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

struct Widening {
	const char *print;
	int precision;
	const char *result;
};

TEST(PrecisionInt, WidensDigitsNotTheSign)
{
	const std::vector<Widening> rows = {
		{"7", 3, "007"},
		{"ff", 5, "000ff"},
		{"-7", 3, "-007"},
		{"-7", 2, "-07"},
		{"-2147483648", 12, "-002147483648"},
		{"123", 3, "123"},
		{"123", 2, "123"},
		{"-123", 3, "-123"},
		{"-7", 1, "-7"},
		{"7", 0, "7"},
		{"7", -3, "7"},
		{"-7", -3, "-7"},
	};
	for (const Widening &row : rows) {
		SCOPED_TRACE("precision_int(" + quoted(row.print) + ", "
			+ std::to_string(row.precision) + ")");
		char *print = heap_copy(row.print);
		char *result = precision_int(print, row.precision);
		EXPECT_STREQ(result, row.result);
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
		SCOPED_TRACE("width_flags(" + quoted(row.print) + ", " + quoted(row.s) + ", "
			+ std::to_string(row.width) + ", " + std::to_string(row.zero) + ", "
			+ quoted(row.type) + ")");
		char *print = heap_copy(row.print);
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
		SCOPED_TRACE("kiv_sharp_again(" + quoted(row.s) + ", " + quoted(row.print) + ", "
			+ quoted(row.type) + ")");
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
};

// The blank goes into a fill zero, in front of the text, or nowhere; a fill
// zero is what the pipeline says it is, not any "0" at the front.
TEST(KivSpace, PutsTheBlankAccordingToTheField)
{
	const std::vector<Blank> rows = {
		{"% ", "d", "7", 1, 0, " 7"},
		{"% ", "d", "0", 1, 0, " 0"},
		{"% ", "d", "-7", 2, 0, "-7"},
		{"%+ ", "d", "+7", 2, 0, "+7"},
		{"% 1", "d", "    7", 5, 0, "    7"},
		{"% 01", "d", "00007", 5, 1, " 0007"},
		{"% 01", "d", "00000", 5, 1, " 0000"},
		{"% 01", "d", "0", 1, 0, " 0"},
		{"% -1", "d", "7    ", 5, 0, " 7   "},
		{"% -1", "d", "12345", 5, 0, " 12345"},
		{"% -1", "d", "0    ", 5, 0, " 0   "},
		{"% .3", "d", "007", 3, 0, " 007"},
		{"% .0", "d", "", 0, 0, " "},
		{"% ", "u", "7", 1, 0, " 7"},
		{"% ", "x", "ff", 2, 0, " ff"},
		{"% ", "X", "FF", 2, 0, " FF"},
		{"% #", "x", "0xff", 4, 0, " 0xff"},
		{"% #01", "x", "0x00ff", 6, 0, " 0x00ff"},
		{"% 01", "x", "000ff", 5, 1, " 00ff"},
		{"% ", "s", "hi", 2, 0, "hi"},
		{"% ", "c", "A", 1, 0, "A"},
		{"% ", "p", "0xff", 4, 0, "0xff"},
		{"% ", "%", "%", 1, 0, "%"},
		{"%", "d", "7", 1, 0, "7"},
	};
	for (const Blank &row : rows) {
		SCOPED_TRACE("kiv_space(" + quoted(row.s) + ", " + quoted(row.print) + ", "
			+ quoted(row.type) + ", size " + std::to_string(row.size) + ", fill_zero "
			+ std::to_string(row.fill_zero) + ")");
		char *print = heap_copy(row.print);
		int size = row.size;
		char *result = kiv_space(row.s, print, row.type, &size, row.fill_zero);
		EXPECT_EQ(size, static_cast<int>(row.written.size()));
		if (result && size >= 0) {
			EXPECT_EQ(std::string(result, static_cast<size_t>(size)), row.written);
		}
		free(result);
	}
}

// The pipeline alone, from what the conversion of a word hands it: the head s
// (its stars already expanded), the type and the text, to the field and its
// size.
struct Conversion {
	const char *s;
	const char *type;
	std::string print;
	std::string field;
};

TEST(KivFlagTransform, BuildsTheField)
{
	const std::vector<Conversion> rows = {
		{"%5", "d", "7", "    7"},
		{"%5", "d", "-7", "   -7"},
		{"%-5", "d", "7", "7    "},
		{"%-5", "d", "-7", "-7   "},
		{"%05", "d", "7", "00007"},
		{"%05", "d", "-7", "-0007"},
		{"%-05", "d", "7", "7    "},
		{"%.3", "d", "-7", "-007"},
		{"%5.3", "d", "7", "  007"},
		{"%5.3", "d", "-7", " -007"},
		{"%05.3", "d", "7", "  007"},
		{"%010.3", "d", "-7", "      -007"},
		{"%.12", "d", "-2147483648", "-002147483648"},
		{"%+", "d", "7", "+7"},
		{"%+", "d", "-7", "-7"},
		{"%+05", "d", "7", "+0007"},
		{"%-+5", "d", "7", "+7   "},
		{"%+.0", "d", "0", "+"},
		{"% ", "d", "7", " 7"},
		{"% ", "d", "0", " 0"},
		{"% 5", "d", "7", "    7"},
		{"% 05", "d", "7", " 0007"},
		{"% -5", "d", "7", " 7   "},
		{"%#", "x", "ff", "0xff"},
		{"%#", "x", "0", "0x0"},
		{"%#08", "x", "ff", "0x0000ff"},
		{"%#05", "x", "1f", "0x01f"},
		{"%#.3", "x", "ff", "0x0ff"},
		{"%#", "d", "7", "0X7"},
		{"%.5", "x", "ff", "000ff"},
		{"%", "p", "ff", "0xff"},
		{"%", "p", "0", "0x0"},
		{"%8", "p", "ff", "    0xff"},
		{"%08", "p", "ff", "00000xff"},
		{"%.0", "d", "0", ""},
		{"%5.0", "d", "0", "     "},
		{"%5.2", "s", "hello", "   he"},
		{"%-5.2", "s", "hello", "he   "},
		{"%.9", "s", "hello", "hello"},
		{"%", "c", "", "\0"s},
		{"%5", "c", "", "    \0"s},
		{"%-5", "c", "", "\0    "s},
		{"%05", "c", "", "0000\0"s},
		{"%5", "c", "A", "    A"},
		{"%5", "%", "%", "    %"},
		{"%-5", "d", "7", "7    "},
		{"%6.3", "d", "-7", "  -007"},
		{"%.0", "x", "0", ""},
		{"%#.0", "x", "0", "0x"},
		{"% #06", "x", "ff", " 0x00ff"},
		{"%#08", "p", "ff", "000x0Xff"},
		{"%020", "d", "7", std::string(19, '0') + "7"},
		{"%+05.0", "d", "0", "    +"},
	};
	for (const Conversion &row : rows) {
		SCOPED_TRACE("kiv_flag_transform(" + quoted(row.s) + ", " + quoted(row.print) + ", "
			+ quoted(row.type) + ")");
		char *s = heap_copy(row.s);
		int size = 0;
		char *field = kiv_flag_transform(s, heap_copy(row.print), row.type, &size);
		EXPECT_EQ(size, static_cast<int>(row.field.size()));
		EXPECT_EQ(field && size >= 0 ? std::string(field, static_cast<size_t>(size))
					     : "(no field)",
			row.field);
		free(field);
		free(s);
	}
}

}  // namespace
