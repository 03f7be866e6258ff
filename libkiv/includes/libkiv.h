/* libkiv: memory, string and number primitives, and kiv_printf.
 *
 * Heap strings are NUL-terminated blocks from malloc; whoever holds one owns
 * it and releases it with free.  A function whose name ends in _free takes
 * over its string arguments.  No function tests its pointers for null.
 *
 * Every function is thread-safe: none keeps state between calls, and the
 * tables inside are constants.  A signal handler may call the output
 * primitives kiv_putchar, kiv_putchar_fd, kiv_putnbr, kiv_putnbr_fd and
 * kiv_putnbrbase, which call write(2) and nothing else (save errno around
 * them), and kiv_memset, kiv_bzero, kiv_memmove, kiv_strlen, kiv_strchr,
 * kiv_strchrset, kiv_strcmp and kiv_atoi, which neither allocate nor make a
 * system call.  No other function is async-signal-safe: each allocates, the
 * kiv_printf family included, kiv_snprintf too.
 *
 * The library owns every C name that begins with kiv_ and the C++ namespace
 * kiv::v2: a program that links it must define none of them.  Any other
 * name is the program's, its own namespace kiv included. */
#ifndef LIBKIV_H
#define LIBKIV_H

#include <stdlib.h>
#include <unistd.h>

#include "kiv_printf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Memory and strings. */

/* Stores the low byte of c into len bytes from b; returns b. */
void *kiv_memset(void *b, int c, size_t len);
/* Stores n zero bytes from s. */
void kiv_bzero(void *s, size_t n);
/* Copies len bytes from src to dst, overlapping ranges included; returns dst. */
void *kiv_memmove(void *dst, const void *src, size_t len);
/* New zero-filled block of size bytes; null for size 0 or when out of memory. */
void *kiv_memalloc(size_t size);
/* New empty string with room for size bytes: size + 1 zero bytes, or null. */
char *kiv_strnew(size_t size);
/* Number of bytes before the terminator. */
size_t kiv_strlen(const char *str);
/* First byte of s, the terminator included, equal to c compared as a signed
 * char widened to int; null if none.  kiv_strchr(s, 0) finds the terminator. */
char *kiv_strchr(const char *s, int c);
/* Pointer into set at its first byte, in the order of set, that occurs in s;
 * null if none or set is empty. */
char *kiv_strchrset(const char *s, const char *set);
/* New heap copy of src, or null. */
char *kiv_strdup(const char *src);
/* New heap copy of the first n bytes of src, or of fewer when src ends
 * before; null when out of memory.  No byte past the n-th is read. */
char *kiv_strndup(const char *src, size_t n);
/* Difference of the first differing bytes taken as unsigned; 0 when equal. */
int kiv_strcmp(const char *s1, const char *s2);
/* New heap string str1 then str2, or null; releases both arguments always.
 * A null argument (a failed allocation upstream) makes the result null. */
char *kiv_concat_free(char *str1, char *str2);

/* Output, one write(2) per byte, no allocation: safe in a signal handler. */

void kiv_putchar(char c);
void kiv_putchar_fd(char c, int fd);
/* n in decimal on descriptor 1 / fd. */
void kiv_putnbr(int n);
void kiv_putnbr_fd(int n, int fd);
/* nbr in the radix of base (its characters are the digits) on descriptor 1;
 * nothing at all if base is shorter than 2, repeats a byte or holds + or -. */
void kiv_putnbrbase(int nbr, const char *base);

/* Numbers. */

/* Leading decimal number of str after white space and one sign, clamped to
 * the signed 64-bit range, then cut to its low 32 bits; 0 without digits. */
int kiv_atoi(const char *str);
/* New heap decimal text of n, or null. */
char *kiv_itoa(long n);
char *kiv_utoa(unsigned long n);
/* The value of the heap string nbr (an optional "-" and digits of base_from)
 * written in base_to, or null.  nbr is released on success and when the final
 * allocation fails; on invalid input or overflow it stays the caller's. */
char *kiv_convertbase_free(char *nbr, const char *base_from, const char *base_to);

#ifdef __cplusplus
}
#endif

#endif
