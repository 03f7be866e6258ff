// decode: the stream logic (decode_chunk) fed directly, and the program run
// as a process on given input.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "decode_stream.hpp"

namespace {

using namespace std::string_literals;

constexpr const char *decode_path = KIV_DECODE;
constexpr int guard_ms = 15000;  // only to end a hung run

std::string shown(const std::string &s)
{
	return testing::PrintToString(s);
}

// ---- decode_chunk ------------------------------------------------------------

// What the stream gives out, and when: emitted_after[i] is the number of bytes
// given out once i + 1 input bytes have been fed.
struct Decoded {
	std::string out;
	int left_over = 0;
	std::vector<std::size_t> emitted_after;
};

bool append(char byte, void *context)
{
	static_cast<std::string *>(context)->push_back(byte);
	return true;
}

// Feeds input in pieces cut at the offsets of cuts (ascending).
Decoded decode_in_pieces(const std::string &input, const std::vector<std::size_t> &cuts)
{
	Decoded d;
	decode_state state;
	std::size_t from = 0;
	std::vector<std::size_t> ends = cuts;
	ends.push_back(input.size());
	for (std::size_t to : ends) {
		EXPECT_TRUE(decode_chunk(state, input.data() + from, to - from, append, &d.out));
		from = to;
	}
	d.left_over = state.digits;
	return d;
}

Decoded decode_byte_by_byte(const std::string &input)
{
	Decoded d;
	decode_state state;
	for (char c : input) {
		EXPECT_TRUE(decode_chunk(state, &c, 1, append, &d.out));
		d.emitted_after.push_back(d.out.size());
	}
	d.left_over = state.digits;
	return d;
}

struct StreamCase {
	std::string input;
	std::string out;
	int left_over;
};

const StreamCase stream_cases[] = {
	{"", "", 0},
	{"4321\n", "4321\n", 0},
	{"4321", "4321", 0},  // input that ends inside the pid line
	{"4321\n10010001101001", "4321\nHi", 0},
	{"4321\n1001000\n1101001\n", "4321\nHi", 0},
	{"7\n1 0 0 1 0 0 0\r\nx1101001y", "7\nHi", 0},  // every other byte ignored
	{"7\n2100100089", "7\nH", 0},                   // digits other than 0 and 1 too
	{"7\n\xff\x80" "1001000", "7\nH", 0},
	{"1001000\n", "1001000\n", 0},                  // the pid line is not decoded
	{"1\n\n1001000", "1\nH", 0},                    // only the first newline counts
	{"1\n0000000", "1\n\0"s, 0},
	{"1\n1111111", "1\n\x7f", 0},
	{"1\n0000001", "1\n\x01", 0},
	{"1\n1000000", "1\n\x40", 0},                   // highest bit first
	{"1\n1", "1\n", 1},
	{"1\n1001000101", "1\nH", 3},
	{"1\n100100", "1\n", 6},
	{"1\n10010001101001" "010", "1\nHi", 3},
};

TEST(DecodeChunk, DecodesWholeInput)
{
	for (const StreamCase &t : stream_cases) {
		SCOPED_TRACE(shown(t.input));
		Decoded d = decode_in_pieces(t.input, {});
		EXPECT_EQ(d.out, t.out);
		EXPECT_EQ(d.left_over, t.left_over);
	}
}

TEST(DecodeChunk, GivesTheSameWhereverTheInputIsCut)
{
	for (const StreamCase &t : stream_cases) {
		for (std::size_t cut = 0; cut <= t.input.size(); cut++) {
			SCOPED_TRACE(shown(t.input) + " cut at " + std::to_string(cut));
			Decoded d = decode_in_pieces(t.input, {cut});
			EXPECT_EQ(d.out, t.out);
			EXPECT_EQ(d.left_over, t.left_over);
		}
		SCOPED_TRACE(shown(t.input) + " byte by byte");
		Decoded d = decode_byte_by_byte(t.input);
		EXPECT_EQ(d.out, t.out);
		EXPECT_EQ(d.left_over, t.left_over);
	}
}

TEST(DecodeChunk, GivesEachByteOutWithItsSeventhDigit)
{
	// Input bytes: "12\n" (0-2), "100" (3-5), " " (6), "1000" (7-10), "x" (11),
	// "1101001" (12-18), "11" (19-20).
	const std::string input = "12\n100 1000x110100111";
	const std::vector<std::size_t> emitted_after = {
		1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5,
	};
	Decoded d = decode_byte_by_byte(input);
	EXPECT_EQ(d.emitted_after, emitted_after);
	EXPECT_EQ(d.out, "12\nHi");
	EXPECT_EQ(d.left_over, 2);
}

// Accepts a given number of bytes, then refuses.
struct Refusing {
	int accepted = 0;
	int limit;
	std::string out;
};

bool refuse_after_limit(char byte, void *context)
{
	auto *r = static_cast<Refusing *>(context);
	if (r->accepted == r->limit)
		return false;
	r->accepted++;
	r->out.push_back(byte);
	return true;
}

TEST(DecodeChunk, StopsAtTheFirstRefusedByte)
{
	struct Case {
		int limit;
		std::string out;
	};
	const Case cases[] = {{0, ""}, {1, "1"}, {2, "1\n"}, {3, "1\nH"}};
	const std::string input = "1\n10010001101001";
	for (const Case &t : cases) {
		SCOPED_TRACE("refused after " + std::to_string(t.limit) + " bytes");
		Refusing r;
		r.limit = t.limit;
		decode_state state;
		EXPECT_FALSE(decode_chunk(state, input.data(), input.size(), refuse_after_limit, &r));
		EXPECT_EQ(r.out, t.out);
	}
}

// ---- the program ---------------------------------------------------------------

struct Outcome {
	std::string out;
	std::string err;
	int status = -1;  // the exit status, or -1 if it did not exit
};

int memory_file(const std::string &contents)
{
	int fd = memfd_create("decode_test", MFD_CLOEXEC);
	EXPECT_GE(fd, 0) << std::strerror(errno);
	EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
	lseek(fd, 0, SEEK_SET);
	return fd;
}

std::string contents_of(int fd)
{
	std::string text;
	char buffer[4096];
	ssize_t got;
	lseek(fd, 0, SEEK_SET);
	while ((got = read(fd, buffer, sizeof buffer)) > 0)
		text.append(buffer, static_cast<std::size_t>(got));
	return text;
}

pid_t spawn(const std::vector<std::string> &args, int in, int out, int err)
{
	pid_t pid = fork();
	if (pid == 0) {
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>(decode_path));
		for (const std::string &a : args)
			argv.push_back(const_cast<char *>(a.c_str()));
		argv.push_back(nullptr);
		dup2(in, STDIN_FILENO);
		dup2(out, STDOUT_FILENO);
		dup2(err, STDERR_FILENO);
		execv(decode_path, argv.data());
		_exit(127);
	}
	return pid;
}

int exit_status_of(pid_t pid)
{
	int status;
	if (waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// decode with args, standard input reading from in, or from a file holding
// input when in is -1; standard output into out, or into a file when it is -1.
Outcome run_decode(const std::vector<std::string> &args, const std::string &input, int in = -1,
	       int out = -1)
{
	int in_fd = in >= 0 ? in : memory_file(input);
	int out_fd = out >= 0 ? out : memory_file("");
	int err_fd = memory_file("");
	Outcome run;
	run.status = exit_status_of(spawn(args, in_fd, out_fd, err_fd));
	if (out < 0)
		run.out = contents_of(out_fd);
	run.err = contents_of(err_fd);
	if (in < 0)
		close(in_fd);
	if (out < 0)
		close(out_fd);
	close(err_fd);
	return run;
}

struct ProgramCase {
	std::vector<std::string> args;
	std::string input;
	std::string out;
	std::string err;
	int status;
};

TEST(DecodeProgram, DecodesAndReports)
{
	const std::string usage = "decode: unexpected argument 'x'\nusage: ./server | ./decode\n";
	const ProgramCase cases[] = {
		{{}, "4321\n10010001101001", "4321\nHi", "", 0},
		{{}, "4321\n1001000 1101001\n", "4321\nHi", "", 0},
		{{}, "", "", "", 0},
		{{}, "4321", "4321", "", 0},
		{{}, "1\n0000000", "1\n\0"s, "", 0},
		{{}, "4321\n1001000101", "4321\nH", "decode: 3 bits left over\n", 1},
		{{}, "4321\n1", "4321\n", "decode: 1 bit left over\n", 1},
		{{}, "4321\n100100", "4321\n", "decode: 6 bits left over\n", 1},
		{{"x"}, "4321\n1001000", "", usage, 2},
		{{"x", "y"}, "4321\n1001000", "", usage, 2},
	};
	for (const ProgramCase &t : cases) {
		SCOPED_TRACE(shown(t.input) + " with " + std::to_string(t.args.size()) + " arguments");
		Outcome run = run_decode(t.args, t.input);
		EXPECT_EQ(run.out, t.out);
		EXPECT_EQ(run.err, t.err);
		EXPECT_EQ(run.status, t.status);
	}
}

// Past one read(2) buffer of decode, the decoding goes on where it stopped.
TEST(DecodeProgram, DecodesInputLongerThanItsBuffer)
{
	std::string input = "99\n";
	std::string want = "99\n";
	for (int i = 0; i < 3000; i++) {
		char c = static_cast<char>(' ' + i % 95);
		for (int bit = decode_bits_a_byte - 1; bit >= 0; bit--)
			input += (c >> bit & 1) ? '1' : '0';
		input += i % 5 ? "" : "\n";
		want += c;
	}
	Outcome run = run_decode({}, input);
	EXPECT_EQ(run.out, want);
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.status, 0);
}

TEST(DecodeProgram, ReportsAFailedWrite)
{
	int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
	ASSERT_GE(full, 0) << std::strerror(errno);
	Outcome run = run_decode({}, "1\n1001000", -1, full);
	close(full);
	EXPECT_EQ(run.err, "decode: cannot write standard output: "s + std::strerror(ENOSPC) + "\n");
	EXPECT_EQ(run.status, 1);
}

TEST(DecodeProgram, ReportsAFailedRead)
{
	int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(directory, 0) << std::strerror(errno);
	Outcome run = run_decode({}, "", directory);
	close(directory);
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err, "decode: cannot read standard input: "s + std::strerror(EISDIR) + "\n");
	EXPECT_EQ(run.status, 1);
}

// Reads from fd until want bytes have come; fewer if the guard runs out or
// the writer is gone.
std::string read_bytes(int fd, std::size_t want)
{
	std::string got;
	while (got.size() < want) {
		pollfd p{fd, POLLIN, 0};
		if (poll(&p, 1, guard_ms) != 1)
			break;
		char buffer[64];
		ssize_t n = read(fd, buffer, std::min(sizeof buffer, want - got.size()));
		if (n <= 0)
			break;
		got.append(buffer, static_cast<std::size_t>(n));
	}
	return got;
}

// With its input still open, decode has written every byte whose seventh
// digit it was given: the pid line, then each character.  A byte written too
// early would be read in place of the next one expected.
TEST(DecodeProgram, WritesEachByteBeforeTheInputEnds)
{
	int to_decode[2], from_decode[2];
	ASSERT_EQ(pipe2(to_decode, O_CLOEXEC), 0);
	ASSERT_EQ(pipe2(from_decode, O_CLOEXEC), 0);
	signal(SIGPIPE, SIG_IGN);  // a decode gone early fails the write below
	int err_fd = memory_file("");
	pid_t pid = spawn({}, to_decode[0], from_decode[1], err_fd);
	close(to_decode[0]);
	close(from_decode[1]);

	const std::pair<std::string, std::string> steps[] = {
		{"4321\n", "4321\n"},
		{"100100", ""},
		{"0", "H"},
		{"110", ""},
		{"1001\n", "i"},
	};
	for (const auto &[input, out] : steps) {
		SCOPED_TRACE("after " + shown(input));
		ASSERT_EQ(write(to_decode[1], input.data(), input.size()),
			  static_cast<ssize_t>(input.size()));
		if (!out.empty()) {
			ASSERT_EQ(read_bytes(from_decode[0], out.size()), out);
		}
	}
	close(to_decode[1]);
	EXPECT_EQ(read_bytes(from_decode[0], 1), "");  // the end, nothing held back
	close(from_decode[0]);
	EXPECT_EQ(exit_status_of(pid), 0);
	EXPECT_EQ(contents_of(err_fd), "");
	close(err_fd);
}

}  // namespace
