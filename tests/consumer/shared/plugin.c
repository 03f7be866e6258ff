/* A shared object that takes the installed archive in: what a plug-in, a
 * language binding or a library of the user's own does.  Its one function
 * formats through the copy of libkiv linked into it. */
#include <libkiv.h>

int plugin_format(char *buffer, size_t size);

int plugin_format(char *buffer, size_t size)
{
	return kiv_snprintf(buffer, size, "%5d|%#x|%-4s|%c|%+.3i", 42, 255, "ab", 'Z', 7);
}
