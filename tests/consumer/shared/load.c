/* Loads the shared object named by its argument with dlopen, as a program
 * loads a plug-in, and checks what the libkiv inside it formats.  It links no
 * libkiv of its own.  Exit status 0 when the text and its count are right;
 * otherwise 1, with what went wrong on standard error. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
	const char *expected = "   42|0xff|ab  |Z|+007";
	char text[64];
	void *plugin;
	int (*format)(char *, size_t);
	int n;

	if (argc != 2)
		return 1;
	plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
	if (!plugin) {
		fprintf(stderr, "load: %s\n", dlerror());
		return 1;
	}
	*(void **)&format = dlsym(plugin, "plugin_format");
	if (!format) {
		fprintf(stderr, "load: %s\n", dlerror());
		return 1;
	}
	n = format(text, sizeof text);
	if (n != (int)strlen(expected) || strcmp(text, expected) != 0) {
		fprintf(stderr, "load: the plug-in returned %d and wrote \"%s\", not \"%s\"\n", n,
			text, expected);
		return 1;
	}
	return dlclose(plugin) != 0;
}
