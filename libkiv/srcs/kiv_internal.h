/* The engine's stages and the helpers of the base conversion: functions of
 * the archive that are no API.  This header is not installed; the library's
 * sources and its own tests include it (the target libkiv::internals puts it
 * on their include path).  It compiles as C11 and as C++.
 *
 * The helpers whose names carry no prefix keep those names in the code, and
 * the archive defines each under the symbol kiv_NAME (KIV_SYMBOL, a GNU
 * assembler name), so that a program's own next_word or conv_i never meets
 * them.  A definition takes the symbol of the declaration here, which every
 * source that defines one includes first. */
#ifndef KIV_INTERNAL_H
#define KIV_INTERNAL_H

#include <stdarg.h>

#include "libkiv.h"

#define KIV_SYMBOL(name) __asm__("kiv_" #name)

#ifdef __cplusplus
extern "C" {
#endif

/* Driver (kiv_printf.cpp).  It copies each word out of the format (as
 * next_word does) and cuts a conversion word into its head s ("%", flag
 * bytes, width, precision) and a new heap type (as specifier does).
 * convert_with_flags then expands the "*" of s, reads the head once, fetches
 * the value and makes its text (as kiv_convert does) and runs the stages of
 * kiv_flag_transform that the head asks for; the driver puts the bytes out,
 * to the descriptor or to memory, and releases the word's blocks (as
 * kiv_put_word does).  The exported stages are adapters onto the driver's
 * code.  Every stage that cannot allocate yields null, and the call then
 * returns -1. */

/* Null for a word written as it stands, "%" alone or text ("%%" is cut to
 * "%" in place); otherwise s is cut in place to its head and the new
 * heap type (length and conversion letters, maybe empty) is returned.  Null
 * for any other word means the allocation failed. */
char *specifier(char *s) KIV_SYMBOL(specifier);
/* The final text of one conversion, *size set; null on failure.  Takes over
 * s (released on success and failure alike); reads type. */
char *convert_with_flags(char *s, va_list *ap, const char *type, int *size)
	KIV_SYMBOL(convert_with_flags);
/* Writes the first size bytes of s to descriptor 1, releases type (may be
 * null) and s; returns the bytes written, or -1 when a write fails. */
int kiv_put_word(char *s, char *type, int size);
/* Replaces the first "*" of the heap string *string by the decimal text of
 * nbr, in a new block that takes its place; 1, or 0 when out of memory. */
int kiv_expand_star(int nbr, char **string);

/* Cutting words (kiv_next_word.cpp). */

/* New heap copy of the next word, the cursor moved past it; null at the end
 * of the format, when out of memory, or for a word of 2^31 bytes or more
 * (errno EOVERFLOW); the cursor stays then. */
char *next_word(const char **string) KIV_SYMBOL(next_word);
/* Length of the word at s; 0 at the end of the format, -1 for a word of 2^31
 * bytes or more. */
int word_length(const char *s) KIV_SYMBOL(word_length);
/* Length of a width or precision at s: a leading "*", then digits; -1 past
 * 2^31 - 1 bytes. */
int width_precision(const char *s) KIV_SYMBOL(width_precision);

/* Conversion (kiv_convert.cpp). */

/* Expands the "*" of *s (each from the next int of ap), fetches the value the
 * conversion letter of type calls for and returns its new heap text; null for
 * a type without a supported letter or when out of memory.  A precision in *s
 * bounds what "s" reads of its string, which may then lack a terminator;
 * without one, a string of 2^31 bytes or more gives null, as does a precision
 * past int for "s" (errno EOVERFLOW for both). */
char *kiv_convert(va_list *ap, const char *type, char **s);
/* Text of a c, d or i conversion of i; null for another letter. */
char *conv_i(char c, long i) KIV_SYMBOL(conv_i);
/* Text of a u, x, X, p or s conversion of i; null for another letter. */
char *conv_u(char c, unsigned long i) KIV_SYMBOL(conv_u);

/* Precision, width and the pipeline (kiv_flag_transform.cpp).  Each stage
 * takes over print and returns the text to use from then on (print itself or
 * a new block, print then released), or null when out of memory, or with
 * errno EOVERFLOW for a width or precision outside int or a text that would
 * pass 2^31 - 1 bytes (print released then too). */

/* The final field, *size set.  The precision stage writes "/" over the "0"
 * flags of s when it has a precision; no other stage writes to s. */
char *kiv_flag_transform(char *s, char *print, const char *type, int *size);
char *kiv_precision(char *s, char *print, const char *type);
char *precision_int(char *print, int precision) KIV_SYMBOL(precision_int);
/* *size: the larger of the width of s and the bytes of the text. */
char *kiv_width(char *s, char *print, int *size, const char *type);
/* A new field of width bytes holding print, justified and filled as the flag
 * bytes of s say; the sign move applies when type is d, i or p.  nul_character
 * is 1 when the text is the NUL character of a "c" conversion (then print
 * reads as empty, or as its "0X" prefix), else 0. */
char *width_flags(char *print, const char *s, int width, int nul_character, const char *type)
	KIV_SYMBOL(width_flags);

/* Sign, alternate form and space (kiv_flag_transform_bonus.cpp). */

char *kiv_plus(const char *s, char *print, const char *type);
char *kiv_sharp(const char *s, char *print, const char *type);
char *kiv_sharp_again(const char *s, char *print, const char *type);
/* fill_zero is 1 when the first byte of print is a zero the width stage
 * wrote as fill. */
char *kiv_space(const char *s, char *print, const char *type, int *size, int fill_zero);

/* The base conversion's companions (kiv_convertbase_free.cpp). */

/* 1 if base has 2 or more distinct digits from '!' to '~', not + or -. */
int is_base_valid(const char *base) KIV_SYMBOL(is_base_valid);
/* 1 if base is valid and nbr is a non-empty run of its digits. */
int is_nbr_valid(const char *nbr, const char *base) KIV_SYMBOL(is_nbr_valid);
/* Value of the digits nbr in base.  Sets *error to 1 (and leaves it alone
 * otherwise) beyond 2^64 - 1, for an invalid base and for a byte of nbr that
 * is no digit of base; the value is then meaningless.  An empty nbr is 0. */
unsigned long base_2_decimal(const char *nbr, const char *base, int *error)
	KIV_SYMBOL(base_2_decimal);
/* New heap text of decimal in base, after a "-" when minus is 1; null for an
 * invalid base, a minus other than 0 or 1, or when out of memory. */
char *decimal_2_base(unsigned long decimal, const char *base, int minus) KIV_SYMBOL(decimal_2_base);

#ifdef __cplusplus
}
#endif

#undef KIV_SYMBOL

#endif
