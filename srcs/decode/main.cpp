// decode: turns the server's output back into text, from each file given in
// turn or from standard input.  The first line, the server's pid, goes
// through unchanged; after it every seven "0" and "1" digits (eight with -8)
// make one byte, highest bit first, a newline says where a message was cut,
// and every other byte is ignored.  The bytes completed by one read are
// written at once, in one write, so that `./server | ./decode` shows every
// character as it arrives and a large input costs few system calls.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <span>
#include <string>
#include <string_view>

#include "arguments.hpp"
#include "drevla.h"
#include "protocol.h"
#include "stream.hpp"

namespace {

using drevla::exit_failure;
using drevla::exit_ok;

constexpr std::size_t chunk_size = 65536;

constexpr drevla::Option options[] = {
	{'8', "eight-bit", nullptr,
		"eight digits a byte, bit 7 first, as a client run with -8 sends them"},
};
constexpr const char *operands[] = {"[FILE]..."};

constexpr drevla::Syntax syntax = {"decode", options, operands,
	R"text({decode} turns the output of a server back into text.  It reads each
FILE in turn or, without one or for "-", standard input; the first line, the
pid, goes through unchanged, then every seven digits make one byte.  Where
the server cut a message short, it says so on standard error:
"{decode}: a message was cut after byte 9 of the output (3 bits dropped)".
)text",
	R"(  0  every input ended on a whole byte
  1  an input ended inside its first line (it is not the output of a
     server) or inside a byte, or a file could not be read, or a write
     failed
  2  an argument that decode does not take
)"};

// Where decode stands in its output: how many bytes it has written, and
// whether the last one ended a line.
struct Written {
	unsigned long long bytes = 0;
	bool line_open = false;
};

// The line of a refused input: "decode: what", or "decode: name: what"
// when files were named.
int fail(std::string_view name, const std::string &what)
{
	return drevla::report(name.empty() ? what : drevla::shown_name(name) + ": " + what);
}

// "decode: cannot read NAME: reason", "-" for standard input.
int cannot_read(std::string_view name)
{
	const char *why = drevla::reason(errno);
	return fail("", "cannot read " + drevla::shown_name(name) + ": " + why);
}

[[noreturn]] void cannot_write()
{
	std::exit(drevla::report(
		std::string("cannot write standard output: ") + drevla::reason(errno)));
}

// "1 bit", "3 bits".
std::string counted_bits(int n)
{
	return std::to_string(n) + (n == 1 ? " bit" : " bits");
}

// A cut on a line of its own where the text and the report share a
// terminal.
void report_cut(std::string_view name, const Written &written, int dropped)
{
	if (written.line_open && isatty(STDOUT_FILENO) && isatty(STDERR_FILENO)) {
		ssize_t ignored = write(STDERR_FILENO, "\n", 1);
		(void)ignored;
	}
	std::string what =
		"a message was cut after byte " + std::to_string(written.bytes) + " of the output";
	if (dropped != 0)
		what += " (" + counted_bits(dropped) + " dropped)";
	fail(name, what);
}

// Writes what one read completed, reporting each cut where it falls.
void decode_read(decode::State &state, std::string_view name, const char *chunk, std::size_t length,
	Written &written)
{
	static char out[chunk_size];
	for (std::size_t at = 0; at < length;) {
		decode::Step step = decode::decode_chunk(state, chunk + at, length - at, out);
		at += step.read;
		if (!drevla::write_all({out, step.made}))
			cannot_write();
		if (step.made != 0) {
			written.bytes += step.made;
			written.line_open = out[step.made - 1] != '\n';
		}
		if (step.cut)
			report_cut(name, written, *step.cut);
	}
}

// One server's output from fd, to its end; name is empty for standard input
// when no file was named.
int decode_input(int fd, std::string_view name, int bits, Written &written)
{
	static char chunk[chunk_size];
	decode::State state;
	state.bits = bits;
	for (;;) {
		ssize_t got = read(fd, chunk, sizeof chunk);
		if (got == 0)
			break;
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return cannot_read(name.empty() ? "-" : name);
		decode_read(state, name, chunk, static_cast<std::size_t>(got), written);
	}
	if (state.in_pid_line)
		return fail(name,
			"the input ended before its first newline: it is not the output "
			"of a server");
	if (state.digits != 0)
		return fail(name, counted_bits(state.digits) + " left over");
	return exit_ok;
}

int decode_file(std::string_view name, int bits, Written &written)
{
	if (name == "-")
		return decode_input(STDIN_FILENO, name, bits, written);
	int fd = open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return cannot_read(name);
	int status = decode_input(fd, name, bits, written);
	close(fd);
	return status;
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

int main(int ac, char **av)
{
	die_of_a_closed_pipe();
	drevla::Arguments arguments = drevla::parse(syntax, ac, av);
	if (arguments.asked != drevla::Asked::run)
		return drevla::answer(syntax, arguments);
	int bits = protocol::seven_bits;
	for (const drevla::Given &given : arguments.options)
		bits = given.letter == '8' ? protocol::eight_bits : bits;
	Written written;
	// Standard input alone, given as "-" or not at all, goes unnamed.
	std::span<char *const> names = arguments.operands;
	if (names.empty() || (names.size() == 1 && std::string_view(names[0]) == "-"))
		return decode_input(STDIN_FILENO, "", bits, written);
	int status = exit_ok;
	for (const char *name : arguments.operands) {
		if (decode_file(name, bits, written) != exit_ok)
			status = exit_failure;
	}
	return status;
}
