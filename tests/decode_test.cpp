// decode: the stream logic (decode_chunk) fed directly, and the program run
// as a process on given input.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode_stream.hpp"
#include "process.hpp"

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using kiv_test::Clock;

constexpr const char *decode_path = KIV_DECODE;
constexpr auto guard = 15s;  // only to end a hung run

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
	{"7\n\xff\x80"s + "1001000", "7\nH", 0},
	{"1001000\n", "1001000\n", 0},  // the pid line is not decoded
	{"1\n\n1001000", "1\nH", 0},    // only the first newline counts
	{"1\n0000000", "1\n\0"s, 0},
	{"1\n1111111", "1\n\x7f", 0},
	{"1\n0000001", "1\n\x01", 0},
	{"1\n1000000", "1\n\x40", 0},  // highest bit first
	{"1\n1", "1\n", 1},
	{"1\n1001000101", "1\nH", 3},
	{"1\n100100", "1\n", 6},
	{"1\n10010001101001"s + "010", "1\nHi", 3},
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
	const std::vector<std::size_t> emitted_after = {1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4,
		4, 4, 4, 5, 5, 5};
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
		EXPECT_FALSE(
			decode_chunk(state, input.data(), input.size(), refuse_after_limit, &r));
		EXPECT_EQ(r.out, t.out);
	}
}

// ---- the program ---------------------------------------------------------------

// decode with args, its standard input reading from in, or from a file
// holding input when in is -1; its standard output into out, or a pipe.
kiv_test::Finished run_decode(const std::vector<std::string> &args, const std::string &input,
	int in = -1, int out = -1)
{
	kiv_test::Fd file = kiv_test::memory_file(input);
	kiv_test::Launch launch;
	launch.argv = {decode_path};
	launch.argv.insert(launch.argv.end(), args.begin(), args.end());
	launch.in = in >= 0 ? in : file.get();
	launch.out = out;
	return kiv_test::run(launch, Clock::now() + guard);
}

struct ProgramCase {
	std::vector<std::string> args;
	std::string input;
	std::string out;
	std::string err;
	std::string status;
};

TEST(DecodeProgram, DecodesAndReports)
{
	const std::string usage = "decode: unexpected argument 'x'\nusage: ./server | ./decode\n";
	const ProgramCase cases[] = {
		{{}, "4321\n10010001101001", "4321\nHi", "", "exit 0"},
		{{}, "4321\n1001000 1101001\n", "4321\nHi", "", "exit 0"},
		{{}, "", "", "", "exit 0"},
		{{}, "4321", "4321", "", "exit 0"},
		{{}, "1\n0000000", "1\n\0"s, "", "exit 0"},
		{{}, "4321\n1001000101", "4321\nH", "decode: 3 bits left over\n", "exit 1"},
		{{}, "4321\n1", "4321\n", "decode: 1 bit left over\n", "exit 1"},
		{{}, "4321\n100100", "4321\n", "decode: 6 bits left over\n", "exit 1"},
		{{"x"}, "4321\n1001000", "", usage, "exit 2"},
		{{"x", "y"}, "4321\n1001000", "", usage, "exit 2"},
	};
	for (const ProgramCase &t : cases) {
		SCOPED_TRACE(
			shown(t.input) + " with " + std::to_string(t.args.size()) + " arguments");
		kiv_test::Finished run = run_decode(t.args, t.input);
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
		for (int bit = drevla::protocol_bits - 1; bit >= 0; bit--)
			input += (c >> bit & 1) ? '1' : '0';
		input += i % 5 ? "" : "\n";
		want += c;
	}
	kiv_test::Finished run = run_decode({}, input);
	EXPECT_EQ(run.out, want);
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.status, "exit 0");
}

TEST(DecodeProgram, ReportsAFailedWrite)
{
	kiv_test::Fd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
	ASSERT_TRUE(full) << std::strerror(errno);
	kiv_test::Finished run = run_decode({}, "1\n1001000", -1, full.get());
	EXPECT_EQ(run.err,
		"decode: cannot write standard output: "s + std::strerror(ENOSPC) + "\n");
	EXPECT_EQ(run.status, "exit 1");
}

TEST(DecodeProgram, ReportsAFailedRead)
{
	kiv_test::Fd directory(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	ASSERT_TRUE(directory) << std::strerror(errno);
	kiv_test::Finished run = run_decode({}, "", directory.get());
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err, "decode: cannot read standard input: "s + std::strerror(EISDIR) + "\n");
	EXPECT_EQ(run.status, "exit 1");
}

// With its input still open, decode has written every byte whose seventh
// digit it was given: the pid line, then each character.  A byte written too
// early would be read in place of the next one expected.
TEST(DecodeProgram, WritesEachByteBeforeTheInputEnds)
{
	kiv_test::Launch launch;
	launch.argv = {decode_path};
	launch.pipe_in = true;
	kiv_test::Process decode(launch);
	signal(SIGPIPE, SIG_IGN);  // a decode gone early fails the write below

	const std::pair<std::string, std::string> steps[] = {
		{"4321\n", "4321\n"},
		{"100100", ""},
		{"0", "H"},
		{"110", ""},
		{"1001\n", "i"},
	};
	for (const auto &[input, out] : steps) {
		SCOPED_TRACE("after " + shown(input));
		ASSERT_EQ(write(decode.in(), input.data(), input.size()),
			static_cast<ssize_t>(input.size()));
		std::string got;
		kiv_test::read_bytes(decode.out(), got, out.size(), Clock::now() + guard);
		ASSERT_EQ(got, out);
	}
	decode.close_in();
	kiv_test::Finished run = kiv_test::finish(decode, Clock::now() + guard);
	EXPECT_EQ(run.out, "");  // the end, nothing held back
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.status, "exit 0");
}

}  // namespace
