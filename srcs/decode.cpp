// decode: turns the server's output on standard input back into text.  The
// first line, the server's pid, goes through unchanged; after it every seven
// "0" and "1" digits make one byte, highest bit first, and every other byte is
// ignored.  Each byte is written by itself the moment its seventh digit is
// read, so that `./server | ./decode` shows every character as it arrives.
#include <cerrno>
#include <cstring>
#include <string>

#include "decode_stream.hpp"
#include "drevla.h"

namespace {

// Exit statuses: drevla::exit_ok when the input ended on a whole byte,
// exit_failure for bits left over or a failed read or write, exit_usage for
// an argument.
using drevla::exit_failure;
using drevla::exit_ok;
using drevla::exit_usage;

constexpr std::size_t chunk_size = 4096;

int fail(const std::string &what, int status = exit_failure)
{
	return drevla::report("decode", what, status);
}

// Writes byte to standard output; on failure stores the reason in the int that
// context points to.
bool put_byte(char byte, void *context)
{
	ssize_t written;
	while ((written = write(STDOUT_FILENO, &byte, 1)) < 0 && errno == EINTR) {
	}
	if (written == 1)
		return true;
	*static_cast<int *>(context) = written < 0 ? errno : EIO;
	return false;
}

std::string bits_left_over(int digits)
{
	return std::to_string(digits) + (digits == 1 ? " bit" : " bits") + " left over";
}

}  // namespace

int main(int argc, char **argv)
{
	if (argc > 1)
		return fail("unexpected argument " + drevla::quoted(argv[1])
				+ "\nusage: ./server | ./decode",
			exit_usage);
	decode_state state;
	char chunk[chunk_size];
	int write_error = 0;
	for (;;) {
		ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
		if (got == 0)
			break;
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return fail(
				std::string("cannot read standard input: ") + std::strerror(errno));
		if (!decode_chunk(state, chunk, static_cast<std::size_t>(got), put_byte,
			    &write_error))
			return fail(std::string("cannot write standard output: ")
				+ std::strerror(write_error));
	}
	if (state.digits != 0)
		return fail(bits_left_over(state.digits));
	return exit_ok;
}
