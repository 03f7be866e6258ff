/* A C program on the installed library: kiv_printf and a few primitives. */
#include <libkiv.h>

int main(void)
{
	char *text = kiv_concat_free(kiv_strdup("lib"), kiv_itoa(-42));
	int written;

	if (text == NULL)
		return 1;
	written = kiv_printf("%s %5.3d|%-4x|%c\n", text, 7, 255, 'C');
	kiv_putnbr((int)kiv_strlen(text));
	kiv_putchar('\n');
	kiv_printf("%d bytes\n", written);
	free(text);
	return written < 0;
}
