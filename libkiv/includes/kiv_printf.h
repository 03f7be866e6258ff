/* kiv_printf and its family: formatted output to a descriptor, one write(2)
 * per byte, or to memory, all through one engine.  The format language, where
 * it differs from C's printf, and the limits are in kiv_printf(3). */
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
 * kept in kiv_snprintf's buffer; a write that fails inside a word leaves the
 * bytes of the word before it written.  A v-member reads its arguments from a
 * copy of ap.  Every member is thread-safe and none is async-signal-safe:
 * each allocates, kiv_snprintf too (libkiv.h lists what a handler may call). */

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

#ifdef __cplusplus
}
#endif

#endif
