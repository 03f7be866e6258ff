/* A C program with functions of its own under names that libkiv's engine uses
 * inside: next_word, conv_i, specifier and base_2_decimal, each with a type
 * of its own.  It compiles only if <libkiv.h> declares none of them, links
 * only if the archive defines none of them beside the engine's code that it
 * pulls in, and writes the right text only if kiv_printf calls the library's
 * functions and not these.  Exit status 0 when kiv_printf wrote and counted
 * what it should; otherwise 1, with what it wrote on standard error. */
#define _POSIX_C_SOURCE 200809L

#include <libkiv.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int next_word(int n);
double conv_i(double x);
const char *specifier(void);
int base_2_decimal(const char *bits);

int next_word(int n)
{
	return n + 1;
}

double conv_i(double x)
{
	return 2 * x;
}

const char *specifier(void)
{
	return "mine";
}

/* The value of a run of binary digits. */
int base_2_decimal(const char *bits)
{
	int value = 0;

	for (; *bits == '0' || *bits == '1'; bits++)
		value = 2 * value + (*bits - '0');
	return value;
}

/* What kiv_printf writes to descriptor 1 with these functions' results, read
 * back through a pipe into text (NUL-terminated); its result, or -2 when the
 * pipe could not be set up. */
static int printed(char *text, size_t room)
{
	int ends[2];
	int saved = dup(1);
	int result;
	ssize_t got;

	if (saved < 0 || pipe(ends) != 0)
		return -2;
	dup2(ends[1], 1);
	close(ends[1]);
	result = kiv_printf("%s %d %i %ld|%5.2s|%#x\n", specifier(), next_word(41),
		base_2_decimal("101010"), (long)conv_i(21.0), "abc", 255u);
	dup2(saved, 1);
	close(saved);
	got = read(ends[0], text, room - 1);
	close(ends[0]);
	text[got > 0 ? got : 0] = '\0';
	return result;
}

int main(void)
{
	const char *expected = "mine 42 42 42|   ab|0xff\n";
	char text[128];
	int result = printed(text, sizeof text);

	if (result != (int)strlen(expected) || strcmp(text, expected) != 0) {
		fprintf(stderr, "own_names: kiv_printf returned %d and wrote \"%s\", not \"%s\"\n",
			result, text, expected);
		return 1;
	}
	return 0;
}
