// The formats both printf benchmarks measure, with their arguments, so that
// the time table and the instruction table speak of the same calls, and the
// cells of those tables.  Each X(name, format, conversions, arguments...):
// name for the benchmarks' names, the format, its conversions alone without
// the literal text (for the snprintf that the conversion benchmark compares
// with).
#pragma once

#include <cstdio>
#include <string>

namespace kiv_bench {

inline constexpr char forty[] = "forty bytes of text for the s conversion";
static_assert(sizeof forty == 41);

// The format as C source, for a table cell.
inline std::string quoted(const char *format)
{
	std::string text = "`\"";
	for (; *format; format++)
		text += *format == '\n' ? std::string("\\n") : std::string(1, *format);
	return text + "\"`";
}

// A figure with so many decimals; a dash for a negative one, which stands
// for a figure that could not be had.
inline std::string cell(double value, int decimals)
{
	char text[32];
	if (value < 0)
		return "—";
	std::snprintf(text, sizeof text, "%.*f", decimals, value);
	return text;
}

}  // namespace kiv_bench

// clang-format off
#define KIV_PRINTF_CASES(X)                                   \
	X("char_int", "%c %i ", "%c%i", 72, 72)               \
	X("int_newline", "%i\n", "%i", 4321)                  \
	X("left_long", "%-5.3ld", "%-5.3ld", 7L)              \
	X("alt_hex", "%#08x", "%#08x", 255u)                  \
	X("string40", "%s", "%s", kiv_bench::forty)           \
	X("plus_precision", "%+.12d", "%+.12d", -7)
// clang-format on
