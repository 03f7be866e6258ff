#include <climits>

#include "kiv_conversion.hpp"
#include "../kiv_internal.h"

namespace KIV_NAMESPACE {
namespace {

// The text as the width stage leaves it: a field, and whether its first
// byte is a zero written as fill, whose place the blank takes.
struct Field {
	Text text;
	bool fill_zero_first;
};

// Every "0" among the flag bytes of the head becomes a cancelled zero.
void cancel_zeros(char *s)
{
	for (s++; flag_bytes(*s); s++)
		if (*s == '0')
			*s = cancelled_zero;
}

// With zero fill, the sign of the text goes in front of the zeros: "000-7"
// becomes "-0007", "000+0xff" becomes "+0000xff".
void move_sign(char *field)
{
	char *sign = kiv_strchrset("+-", field);

	if (sign) {
		field[0] = *sign;
		*sign = '0';
	}
}

// The sign is no digit: "-7" at precision 3 gives "-007".  A text that would
// pass the int range fails.
Text widened(Text text, int precision)
{
	int negative = text.bytes[0] == '-';
	long wide = long{precision} + negative;
	if (wide <= text.length)
		return text;
	if (wide > INT_MAX)
		return too_long(text);
	auto *block = static_cast<char *>(malloc(static_cast<size_t>(wide) + 1));
	if (!block)
		return failed(text);
	long digits = text.length - negative;
	fill(block, '0', static_cast<size_t>(wide - digits));
	copy_bytes(block + wide - digits, text.bytes + negative, static_cast<size_t>(digits));
	block[wide] = '\0';
	if (negative)
		block[0] = '-';
	free(text.bytes);
	return {block, wide};
}

// The zero flags of s read as cancelled; then a lone "0" is emptied, a
// string cut, or a number widened.
Text precision_stage(const Spec &spec, char *s, Text text)
{
	if (spec.precision.overflows)
		return too_long(text);
	if (spec.flags & flag::zero)
		cancel_zeros(s);
	int precision = spec.precision.value;
	if (precision == 0 && text.length == 1 && text.bytes[0] == '0' && spec.letter != 'c') {
		text.bytes[0] = '\0';
		text.length = 0;
	} else if (spec.letter == 's' && text.length > precision) {
		text.length = precision < 0 ? 0 : precision;
		text.bytes[text.length] = '\0';
	} else if (number_letters(spec.letter)) {
		return widened(text, precision);
	}
	return text;
}

// Every p text takes "0x", after the "#" prefix; its "+" goes in front.
Text pointer_prefix(const Spec &spec, Text text)
{
	return prefixed(text, (spec.flags & flag::plus) ? "+0x" : "0x");
}

// width bytes holding the text, justified and filled as the head says: the
// sign of a zero-filled text goes in front of the zeros.  The NUL character
// is the last byte of its text (its terminator), so it is copied with it.
// Releases the text.
Text field(const Spec &spec, Text text, int width)
{
	auto *field = static_cast<char *>(malloc(static_cast<size_t>(width) + 1));
	if (!field)
		return failed(text);
	auto len = static_cast<size_t>(text.length);
	auto fill = static_cast<size_t>(width) - len;
	if (spec.flags & flag::minus) {
		copy_bytes(field, text.bytes, len);
		kiv::fill(field + len, ' ', fill);
	} else {
		kiv::fill(field, spec.zero_fill ? '0' : ' ', fill);
		copy_bytes(field + fill, text.bytes, len);
	}
	field[width] = '\0';
	free(text.bytes);
	if (spec.zero_fill && sign_letters(spec.letter))
		move_sign(field);
	return {field, width};
}

// The field of the width when it exceeds the text; null when the width
// cannot be honoured.  Its first byte is a fill zero when the field is
// zero-filled and no sign moved there, unless the prefix repair is to put a
// "0x" there.  Inlined into the list of stages, so that the field and the
// fact come back in registers.
[[gnu::always_inline]] inline Field width_stage(const Spec &spec, Text text)
{
	if (spec.width.overflows)
		return {too_long(text), false};
	if (spec.width.value <= text.length)
		return {text, false};
	Text filled = field(spec, text, spec.width.value);
	return {filled,
		filled.bytes && spec.zero_fill && filled.bytes[0] == '0'
			&& !asks::prefix_repair(spec)};
}

// The head as the width stage is given it: whatever its precision, a "0"
// of s fills, since the precision stage writes "/" over the zeros it
// cancels.
Spec width_head(const char *s, const char *type)
{
	Spec spec = read_head(s, type);

	spec.zero_fill = zero_fills(spec.flags);
	return spec;
}

}  // namespace
}  // namespace KIV_NAMESPACE

// The stages in their order, each run when the head asks for what it
// serves: each takes the text over and returns the text to use from then on,
// or null bytes, which end the pipeline.  The field they build, left to
// right, and the stage that writes each part:
//
//   <blanks> <sign or prefix> <fill zeros> <precision zeros> <text> <blanks>
//    width    plus, sharp,      width        precision               width
//             pointer
//
// The width stage writes its fill zeros in front of everything; the sign move
// inside it and then the prefix repair put the sign or the "0x" back in front
// of them.  The blank comes last, on the finished field: in place of the
// first fill zero, of the last trailing blank, or in front.
kiv::Text kiv::stages(const Spec &spec, char *s, Text text)
{
	if (asks::precision(spec))
		text = precision_stage(spec, s, text);
	if (text.bytes && asks::plus(spec))
		text = plus(spec, text);
	if (text.bytes && asks::sharp(spec))
		text = sharp(spec, text);
	if (text.bytes && asks::pointer_prefix(spec))
		text = pointer_prefix(spec, text);
	Field field = {text, false};
	if (text.bytes && asks::width(spec))
		field = width_stage(spec, text);
	if (field.text.bytes && asks::prefix_repair(spec))
		field.text = repair_prefix(spec, field.text);
	if (field.text.bytes && asks::blank(spec))
		field.text = space(spec, field.text, field.fill_zero_first);
	return field.text;
}

// The exported stages, each the same code as the pipeline's.

extern "C" char *kiv_flag_transform(char *s, char *print, const char *type, int *size)
{
	const kiv::Spec spec = kiv::read_head(s, type);
	kiv::Text text = kiv::pipeline(spec, s, kiv::text_of(print, spec.letter));

	*size = static_cast<int>(text.length);
	return text.bytes;
}

extern "C" char *kiv_precision(char *s, char *print, const char *type)
{
	const kiv::Spec spec = kiv::read_head(s, type);

	if (!kiv::asks::precision(spec))
		return print;
	return kiv::precision_stage(spec, s, kiv::text_of(print, spec.letter)).bytes;
}

extern "C" char *precision_int(char *print, int precision)
{
	return kiv::widened(kiv::text_of(print, '\0'), precision).bytes;
}

extern "C" char *kiv_width(char *s, char *print, int *size, const char *type)
{
	const kiv::Spec spec = kiv::width_head(s, type);
	kiv::Text text = kiv::text_of(print, spec.letter);

	if (kiv::asks::width(spec))
		text = kiv::width_stage(spec, text).text;
	*size = static_cast<int>(text.length);
	return text.bytes;
}

extern "C" char *width_flags(char *print, const char *s, int width, int nul_character,
	const char *type)
{
	const kiv::Spec spec = kiv::width_head(s, type);
	kiv::Text text = {print, static_cast<long>(kiv_strlen(print)) + nul_character};

	return kiv::field(spec, text, width).bytes;
}
