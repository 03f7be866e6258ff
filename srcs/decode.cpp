// decode: turns the server's output on standard input back into text.  The
// first line, the server's pid, goes through unchanged; after it every seven
// "0" and "1" digits (eight with -8) make one byte, highest bit first, and
// every other byte is ignored.  The bytes completed by one read are written
// at once, in one write, so that `./server | ./decode` shows every character
// as it arrives and a large input costs few system calls.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "decode_stream.hpp"
#include "drevla.h"

namespace {

// Exit statuses (drevla.h), as the help text lists them.
using drevla::exit_failure;
using drevla::exit_ok;
using drevla::exit_usage;

constexpr std::size_t chunk_size = 65536;

constexpr std::string_view usage = "usage: ./decode [-8] < [server output]\n";

constexpr std::string_view help = R"(usage: ./decode [-8] < [server output]
usage: ./decode -h | --help | --version
decode turns the output of a server back into text.  The first line, the
server's pid, goes through unchanged; after it every seven "0" and "1"
digits make one byte, highest bit first, and every other byte is ignored.
Each byte is written the moment its last digit is read, so that
`./server | ./decode` shows every character as it arrives.

When the reader of its output goes away (`./decode < big | head -c 10`),
decode ends at once, silently, killed by SIGPIPE as a filter is.

Options:
  -8, --eight-bit  eight digits a byte, bit 7 first, as a client run with -8
                   sends them
  -h, --help       show this help and exit
      --version    show the version and exit

Exit status:
  0  the input ended on a whole byte
  1  the input ended inside its first line (it is not the output of a
     server) or inside a byte, or a read or a write failed
  2  an argument that decode does not take
)";

int fail(const std::string &what, int status = exit_failure)
{
	return drevla::report("decode", what, status);
}

std::string bits_left_over(int digits)
{
	return std::to_string(digits) + (digits == 1 ? " bit" : " bits") + " left over";
}

int decode(decode_state &state)
{
	static char chunk[chunk_size];
	static char out[chunk_size];
	for (;;) {
		ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
		if (got == 0)
			break;
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return fail(
				std::string("cannot read standard input: ") + std::strerror(errno));
		std::size_t made = decode_chunk(state, chunk, static_cast<std::size_t>(got), out);
		if (!drevla::write_all({out, made}))
			return fail(std::string("cannot write standard output: ")
				+ std::strerror(errno));
	}
	if (state.in_pid_line)
		return fail("the input ended before its first newline: it is not the output of a "
			    "server");
	if (state.digits != 0)
		return fail(bits_left_over(state.digits));
	return exit_ok;
}

// A filter whose reader has gone ends there and says nothing: SIGPIPE's
// default, also when decode was started with it ignored.
void die_of_a_closed_pipe()
{
	struct sigaction action {};
	action.sa_handler = SIG_DFL;
	sigemptyset(&action.sa_mask);
	sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

int main(int argc, char **argv)
{
	die_of_a_closed_pipe();
	decode_state state;
	for (int i = 1; i < argc; i++) {
		std::string_view arg = argv[i];
		if (arg == "-8" || arg == "--eight-bit") {
			state.bits = protocol::eight_bits;
		} else if (arg == "-h" || arg == "--help") {
			return drevla::print(help, exit_ok);
		} else if (arg == "--version") {
			return drevla::print_version("decode");
		} else {
			fail("unexpected argument " + drevla::quoted(arg), exit_usage);
			return drevla::print(usage, exit_usage);
		}
	}
	return decode(state);
}
