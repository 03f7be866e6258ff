/* kiv_printf and its family: formatted output to a descriptor, one write(2)
 * per byte, or to memory, all through one engine.
 *
 * The driver copies each word out of the format (as next_word does) and cuts
 * a conversion word into its head s ("%", flag bytes, width, precision) and a
 * new heap type (as specifier does).  convert_with_flags then expands the "*"
 * of s, reads the head once, fetches the value and makes its text (as
 * kiv_convert does) and runs the stages of kiv_flag_transform that the head
 * asks for; the driver puts the bytes out, to the descriptor or to memory,
 * and releases the word's blocks (as kiv_put_word does).  The exported stages
 * are adapters onto the driver's code.  Every stage that cannot allocate
 * yields null, and the call then returns -1. */
#ifndef KIV_PRINTF_H
#define KIV_PRINTF_H

#include <stdarg.h>
#include <stddef.h>

#if defined(__GNUC__) || defined(__clang__)
#define KIV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KIV_PRINTF_FORMAT(fmt, args)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The family.  Each returns the length of the whole output, or -1 when a
 * conversion fails, memory runs out, a write fails, or a width, a precision,
 * a text or the output would pass INT_MAX bytes (errno EOVERFLOW then).  On
 * -1 what came before the failing word stays written to the descriptor or
 * kept in kiv_snprintf's buffer.  A v-member reads its arguments from a copy
 * of ap. */

/* Writes to descriptor 1, one write(2) a byte; the bytes written, or -1. */
int kiv_printf(const char *string, ...) KIV_PRINTF_FORMAT(1, 2);
/* kiv_printf with its arguments in ap. */
int kiv_vprintf(const char *format, va_list ap) KIV_PRINTF_FORMAT(1, 0);
/* Writes to fd, one write(2) a byte, EINTR retried; the bytes written, or -1. */
int kiv_dprintf(int fd, const char *format, ...) KIV_PRINTF_FORMAT(2, 3);
/* kiv_dprintf with its arguments in ap. */
int kiv_vdprintf(int fd, const char *format, va_list ap) KIV_PRINTF_FORMAT(2, 0);
/* *strp = new heap string of the whole output (the caller frees it), its
 * length the result; on -1 *strp is null and nothing stays allocated. */
int kiv_asprintf(char **strp, const char *format, ...) KIV_PRINTF_FORMAT(2, 3);
/* kiv_asprintf with its arguments in ap. */
int kiv_vasprintf(char **strp, const char *format, va_list ap) KIV_PRINTF_FORMAT(2, 0);
/* At most n - 1 bytes and a terminator into buffer (null allowed when n is
 * 0), no system call; the length of the whole output, cut or not, or -1. */
int kiv_snprintf(char *buffer, size_t n, const char *format, ...) KIV_PRINTF_FORMAT(3, 4);
/* kiv_snprintf with its arguments in ap. */
int kiv_vsnprintf(char *buffer, size_t n, const char *format, va_list ap) KIV_PRINTF_FORMAT(3, 0);

/* Driver (kiv_printf.cpp). */

/* Null for a word written as it stands, "%" alone or text ("%%" is cut to
 * "%" in place); otherwise s is cut in place to its head and the new
 * heap type (length and conversion letters, maybe empty) is returned.  Null
 * for any other word means the allocation failed. */
char *specifier(char *s);
/* The final text of one conversion, *size set; null on failure.  Takes over
 * s (released on success and failure alike); reads type. */
char *convert_with_flags(char *s, va_list *ap, const char *type, int *size);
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
char *next_word(const char **string);
/* Length of the word at s; 0 at the end of the format, -1 for a word of 2^31
 * bytes or more. */
int word_length(const char *s);
/* Length of a width or precision at s: a leading "*", then digits; -1 past
 * 2^31 - 1 bytes. */
int width_precision(const char *s);

/* Conversion (kiv_convert.cpp). */

/* Expands the "*" of *s (each from the next int of ap), fetches the value the
 * conversion letter of type calls for and returns its new heap text; null for
 * a type without a supported letter or when out of memory.  A precision in *s
 * bounds what "s" reads of its string, which may then lack a terminator;
 * without one, a string of 2^31 bytes or more gives null, as does a precision
 * past int for "s" (errno EOVERFLOW for both). */
char *kiv_convert(va_list *ap, const char *type, char **s);
/* Text of a c, d or i conversion of i; null for another letter. */
char *conv_i(char c, long i);
/* Text of a u, x, X, p or s conversion of i; null for another letter. */
char *conv_u(char c, unsigned long i);

/* Precision, width and the pipeline (kiv_flag_transform.cpp).  Each stage
 * takes over print and returns the text to use from then on (print itself or
 * a new block, print then released), or null when out of memory, or with
 * errno EOVERFLOW for a width or precision outside int or a text that would
 * pass 2^31 - 1 bytes (print released then too). */

/* The final field, *size set.  The precision stage writes "/" over the "0"
 * flags of s when it has a precision; no other stage writes to s. */
char *kiv_flag_transform(char *s, char *print, const char *type, int *size);
char *kiv_precision(char *s, char *print, const char *type);
char *precision_int(char *print, int precision);
/* *size: the larger of the width of s and the bytes of the text. */
char *kiv_width(char *s, char *print, int *size, const char *type);
/* A new field of width bytes holding print, justified and filled as the flag
 * bytes of s say; the sign move applies when type is d or i.  nul_character
 * is 1 when the text is the NUL character of a "c" conversion (then print
 * reads as empty, or as its "0X" prefix), else 0. */
char *width_flags(char *print, const char *s, int width, int nul_character, const char *type);

/* Sign, alternate form and space (kiv_flag_transform_bonus.cpp). */

char *kiv_plus(const char *s, char *print, const char *type);
char *kiv_sharp(const char *s, char *print, const char *type);
char *kiv_sharp_again(const char *s, char *print, const char *type);
/* fill_zero is 1 when the first byte of print is a zero the width stage
 * wrote as fill. */
char *kiv_space(const char *s, char *print, const char *type, int *size, int fill_zero);

#ifdef __cplusplus
}
#endif

#endif
