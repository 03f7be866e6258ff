#include <climits>

#include "kiv_conversion.hpp"
#include "../kiv_internal.h"

namespace {

// Every "0" among the flag bytes of the head becomes a cancelled zero.
void cancel_zeros(char *s)
{
	for (s++; kiv::flag_bytes(*s); s++)
		if (*s == '0')
			*s = kiv::cancelled_zero;
}

// With zero fill, the sign of a d or i text goes in front of the zeros:
// "000-7" becomes "-0007".  Whether there was a sign to move.
bool move_sign(char *field)
{
	char *sign = kiv_strchrset("+-", field);

	if (!sign)
		return false;
	field[0] = *sign;
	*sign = '0';
	return true;
}

// The stages in their order, each run when the head asks for what it
// serves: each takes the text over and returns the text to use from then on,
// or null, which ends the pipeline.  The field they build, left to right,
// and the stage that writes each part:
//
//   <blanks> <sign or prefix> <fill zeros> <precision zeros> <text> <blanks>
//    width    plus, sharp,      width        precision               width
//             pointer
//
// The width stage writes its fill zeros in front of everything; the sign move
// inside it and then the prefix repair put the sign or the "0x" back in front
// of them.  The blank comes last, on the finished field: in place of the
// first fill zero, of the last trailing blank, or in front.  The "0x" in
// front of every p text comes after the "#" prefix.
[[gnu::noinline]] char *stages(kiv::Spec &spec, char *s, char *print)
{
	using namespace kiv;
	bool fill_zero_first = false;

	if (spec.precision.given)
		print = precision_stage(spec, s, print);
	if (print && (spec.flags & flag::plus))
		print = plus(spec, print);
	if (print && (spec.flags & flag::sharp))
		print = sharp(spec, print);
	if (print && spec.letter == 'p')
		print = prefixed(spec, "0x", print);
	if (print && spec.width.given)
		print = width_stage(spec, print, &fill_zero_first);
	if (print && (spec.flags & flag::sharp) && repair_prefix(spec, print))
		fill_zero_first = false;
	if (print && (spec.flags & flag::blank))
		print = space(spec, print, fill_zero_first);
	return print;
}

// A head without flags, width or precision, of a letter other than "p"
// (whose text takes its "0x"): none of the stages has anything to do.
bool asks_nothing(const kiv::Spec &spec)
{
	return spec.flags == 0 && !spec.precision.given && !spec.width.given && spec.letter != 'p';
}

}  // namespace

// The stages, unless the head asks for none of them; tested first, so that
// such a conversion does not pay for the frame of the stages.
char *kiv::pipeline(Spec &spec, char *s, char *print, int *size)
{
	if (!asks_nothing(spec))
		print = stages(spec, s, print);
	*size = static_cast<int>(spec.length);
	return print;
}

// A precision cancels the zero flags, so no later stage zero-fills; then it
// empties a lone "0", cuts a string, or widens a number.
char *kiv::precision_stage(Spec &spec, char *s, char *print)
{
	if (!spec.precision.given)
		return print;
	if (!spec.precision.fits)
		return too_long(print);
	if (spec.flags & flag::zero)
		cancel_zeros(s);
	spec.flags &= ~flag::zero;
	int precision = spec.precision.value;
	if (precision == 0 && spec.length == 1 && print[0] == '0' && spec.letter != 'c') {
		print[0] = '\0';
		spec.length = 0;
	} else if (spec.letter == 's' && spec.length > precision) {
		spec.length = precision < 0 ? 0 : precision;
		print[spec.length] = '\0';
	} else if (number_letters(spec.letter)) {
		return widened(print, &spec.length, precision);
	}
	return print;
}

// The sign is no digit: "-7" at precision 3 gives "-007".  A text that would
// pass the int range fails.
char *kiv::widened(char *print, long *length, int precision)
{
	long negative = print[0] == '-';
	long wide = precision + negative;
	if (wide <= *length)
		return print;
	if (wide > INT_MAX)
		return too_long(print);
	auto *block = static_cast<char *>(malloc(static_cast<size_t>(wide) + 1));
	if (block) {
		long digits = *length - negative;
		fill(block, '0', static_cast<size_t>(wide - digits));
		copy_bytes(block + wide - digits, print + negative, static_cast<size_t>(digits));
		block[wide] = '\0';
		if (negative)
			block[0] = '-';
		*length = wide;
	}
	free(print);
	return block;
}

// The field of the width when it exceeds the text; null when the width
// cannot be honoured.
char *kiv::width_stage(Spec &spec, char *print, bool *fill_zero_first)
{
	*fill_zero_first = false;
	if (!spec.width.given)
		return print;
	if (!spec.width.fits)
		return too_long(print);
	if (spec.width.value <= spec.length)
		return print;
	return field(spec, print, spec.width.value, fill_zero_first);
}

// width bytes holding the text, justified and filled as the flags say: "-"
// wins over "0".  The NUL character is the last byte of its text (its
// terminator), so it is copied with it.  Releases print.  Whether the
// field's first byte is a zero written as fill, rather than a sign moved in
// front of the fill: the blank takes the place of such a zero.
char *kiv::field(Spec &spec, char *print, int width, bool *fill_zero_first)
{
	auto *field = static_cast<char *>(malloc(static_cast<size_t>(width) + 1));
	auto len = static_cast<size_t>(spec.length);
	auto fill = static_cast<size_t>(width) - len;
	bool zero_fill = (spec.flags & (flag::zero | flag::minus)) == flag::zero;

	*fill_zero_first = false;
	if (!field) {
		free(print);
		return nullptr;
	}
	if (spec.flags & flag::minus) {
		copy_bytes(field, print, len);
		kiv::fill(field + len, ' ', fill);
	} else {
		kiv::fill(field, zero_fill ? '0' : ' ', fill);
		copy_bytes(field + fill, print, len);
	}
	field[width] = '\0';
	spec.length = width;
	*fill_zero_first = zero_fill && !(signed_letters(spec.letter) && move_sign(field));
	free(print);
	return field;
}

// The exported stages, each the same code as the pipeline's.

extern "C" char *kiv_flag_transform(char *s, char *print, const char *type, int *size)
{
	kiv::Spec spec = kiv::spec_of(s, type, print);

	return kiv::pipeline(spec, s, print, size);
}

extern "C" char *kiv_precision(char *s, char *print, const char *type)
{
	kiv::Spec spec = kiv::spec_of(s, type, print);

	return kiv::precision_stage(spec, s, print);
}

extern "C" char *precision_int(char *print, int precision)
{
	auto length = static_cast<long>(kiv_strlen(print));

	return kiv::widened(print, &length, precision);
}

extern "C" char *kiv_width(char *s, char *print, int *size, const char *type)
{
	kiv::Spec spec = kiv::spec_of(s, type, print);
	bool fill_zero_first;

	print = kiv::width_stage(spec, print, &fill_zero_first);
	*size = static_cast<int>(spec.length);
	return print;
}

extern "C" char *width_flags(char *print, const char *s, int width, int nul_character,
	const char *type)
{
	kiv::Spec spec = kiv::read_head(s, type);
	bool fill_zero_first;

	spec.length = static_cast<long>(kiv_strlen(print)) + nul_character;
	return kiv::field(spec, print, width, &fill_zero_first);
}
