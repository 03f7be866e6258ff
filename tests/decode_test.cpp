// decode: the stream logic (decode_chunk) fed directly, and the program run
// as a process on given input and files.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream.hpp"
#include "process.hpp"
#include "programs.hpp"
#include "text.hpp"

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using kiv_test::Clock;

constexpr const char *decode_path = KIV_DECODE;
constexpr const char *logged_decode_path = KIV_LOGGED_DECODE;
constexpr auto guard = 15s;  // only to end a hung run
constexpr int io_log_fd = 3;

using kiv_test::bit_digits;
using kiv_test::shown;

// ---- decode_chunk ------------------------------------------------------------

// What the stream gives out, and when: made_after[i] is the number of bytes
// given out once i + 1 input bytes have been fed.  Each cut is shown in out
// as "|N|", N the digits it dropped.
struct Decoded {
	std::string out;
	bool in_pid_line = true;
	int left_over = 0;
	std::vector<std::size_t> made_after;
};

// Feeds input in pieces ending at the offsets of ends (ascending, the last
// the input's size), each an exact copy so that a read past it is caught,
// and each fed again from where a cut stopped it.
Decoded decode_in_pieces(const std::string &input, std::vector<std::size_t> ends, int bits)
{
	Decoded d;
	decode::State state;
	state.bits = bits;
	std::size_t from = 0;
	for (std::size_t to : ends) {
		std::string piece = input.substr(from, to - from);
		for (std::size_t at = 0; at < piece.size();) {
			std::vector<char> out(piece.size() - at);
			decode::Step step = decode::decode_chunk(state, piece.data() + at,
				out.size(), out.data());
			EXPECT_GT(step.read, 0u);
			d.out.append(out.data(), step.made);
			if (step.cut)
				d.out += "|" + std::to_string(*step.cut) + "|";
			at += step.read;
		}
		d.made_after.push_back(d.out.size());
		from = to;
	}
	d.in_pid_line = state.in_pid_line;
	d.left_over = state.digits;
	return d;
}

Decoded decode_whole(const std::string &input, int bits)
{
	return decode_in_pieces(input, {input.size()}, bits);
}

Decoded decode_byte_by_byte(const std::string &input, int bits)
{
	std::vector<std::size_t> ends;
	for (std::size_t i = 1; i <= input.size(); i++)
		ends.push_back(i);
	return decode_in_pieces(input, ends, bits);
}

struct StreamCase {
	int bits;
	std::string input;
	std::string out;
	int left_over;
	bool in_pid_line = false;
};

const StreamCase stream_cases[] = {
	{7, "", "", 0, true},
	{7, "4321", "4321", 0, true},  // input that ends inside the pid line
	{7, "4321\n", "4321\n", 0},
	{7, "4321\n10010001101001", "4321\nHi", 0},
	{7, "4321\n1001000 1101001 ", "4321\nHi", 0},
	{7, "7\n1 0 0 1 0 0 0\r\tx1101001y", "7\nHi", 0},  // every other byte ignored
	{7, "7\n2100100089", "7\nH", 0},                   // digits other than 0 and 1 too
	{7, "7\n\xff\x80"s + "1001000", "7\nH", 0},
	{7, "1001000\n", "1001000\n", 0},   // the pid line is not decoded
	{7, "1\n\n1001000", "1\n|0|H", 0},  // the first newline ends the pid line, a later
                                            // one is a cut
	{7, "1\n0000000", "1\n\0"s, 0},
	{7, "1\n1111111", "1\n\x7f", 0},
	{7, "1\n0000001", "1\n\x01", 0},
	{7, "1\n1000000", "1\n\x40", 0},  // highest bit first
	{7, "1\n1", "1\n", 1},
	{7, "1\n1001000101", "1\nH", 3},
	{7, "1\n100100", "1\n", 6},
	{7, "1\n10010001101001"s + "010", "1\nHi", 3},
	{7, "1\n11000011", "1\na", 1},  // seven bits: 0xc3 read as "a" and a bit
	{8, "1\n11000011", "1\n\xc3", 0},
	{8, "1\n1000000000000001", "1\n\x80\x01", 0},  // bit 7 first
	{8, "1\n" + bit_digits("caf\xc3\xa9", 8), "1\ncaf\xc3\xa9", 0},
	{8, "1\n01001000", "1\nH", 0},
	{8, "1\n0100100", "1\n", 7},
	{8, "1\n01001000011", "1\nH", 3},
	{8, "12", "12", 0, true},
	// A cut drops the digits of the byte it cuts, and the next byte starts
        // afresh after it; on a byte boundary it drops none.
	{7, "1\n100\n1001000", "1\n|3|H", 0},
	{7, "1\n1001000\n1101001", "1\nH|0|i", 0},
	{7, "1\n1001000101\n\n1101001", "1\nH|3||0|i", 0},
	{7, "1\n10010001101001\n", "1\nHi|0|", 0},
	{7, "1\n100100\n11", "1\n|6|", 2},  // bits left over after the last cut only
	{7, "1\n1001000 10\r\n1101001", "1\nH|2|i", 0},
	{8, "1\n0100100\n01101001", "1\n|7|i", 0},
	{8, "1\n\n", "1\n|0|", 0},
};

std::string name(const StreamCase &t)
{
	return shown(t.input) + " in groups of " + std::to_string(t.bits);
}

TEST(DecodeChunk, DecodesWholeInput)
{
	for (const StreamCase &t : stream_cases) {
		SCOPED_TRACE(name(t));
		Decoded d = decode_whole(t.input, t.bits);
		EXPECT_EQ(d.out, t.out);
		EXPECT_EQ(d.left_over, t.left_over);
		EXPECT_EQ(d.in_pid_line, t.in_pid_line);
	}
}

TEST(DecodeChunk, GivesTheSameWhereverTheInputIsCut)
{
	for (const StreamCase &t : stream_cases) {
		for (std::size_t cut = 0; cut <= t.input.size(); cut++) {
			SCOPED_TRACE(name(t) + " cut at " + std::to_string(cut));
			Decoded d = decode_in_pieces(t.input, {cut, t.input.size()}, t.bits);
			EXPECT_EQ(d.out, t.out);
			EXPECT_EQ(d.left_over, t.left_over);
		}
		SCOPED_TRACE(name(t) + " byte by byte");
		Decoded d = decode_byte_by_byte(t.input, t.bits);
		EXPECT_EQ(d.out, t.out);
		EXPECT_EQ(d.left_over, t.left_over);
	}
}

TEST(DecodeChunk, GivesEachByteOutWithItsLastDigit)
{
	struct Case {
		int bits;
		std::string input;
		std::vector<std::size_t> made_after;
		std::string out;
	};
	// Input bytes: "12\n" (0-2), "100" (3-5), " " (6), "1000" (7-10), "x"
	// (11), "1101001" (12-18), "11" (19-20).
	const Case cases[] = {
		{7, "12\n100 1000x110100111",
			{1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5}, "12\nHi"},
		{8, "1\n0100100001", {1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3}, "1\nH"},
		// A cut is told with the newline that makes it.
		{7, "1\n10\n1001000", {1, 2, 2, 2, 5, 5, 5, 5, 5, 5, 5, 6}, "1\n|2|H"},
	};
	for (const Case &t : cases) {
		SCOPED_TRACE(shown(t.input));
		Decoded d = decode_byte_by_byte(t.input, t.bits);
		EXPECT_EQ(d.made_after, t.made_after);
		EXPECT_EQ(d.out, t.out);
	}
}

// ---- the program ---------------------------------------------------------------

kiv_test::Launch decode_launch(const std::vector<std::string> &args, int in, int out = -1)
{
	kiv_test::Launch launch;
	launch.argv = {decode_path};
	launch.argv.insert(launch.argv.end(), args.begin(), args.end());
	launch.in = in;
	launch.out = out;
	return launch;
}

// decode with args, its standard input a file holding input.
kiv_test::Finished run_decode(const std::vector<std::string> &args, const std::string &input)
{
	kiv_test::Fd file = kiv_test::memory_file(input);
	return kiv_test::run(decode_launch(args, file.get()), Clock::now() + guard);
}

const std::string usage =
	"usage: ./decode [-8] [FILE]...\nusage: ./decode -h | --help | --version\n";
const std::string not_a_server =
	"decode: the input ended before its first newline: it is not the output of a server\n";

struct ProgramCase {
	std::vector<std::string> args;
	std::string input;
	std::string out;
	std::string err;
	std::string status;
};

TEST(DecodeProgram, DecodesAndReports)
{
	const ProgramCase cases[] = {
		{{}, "4321\n10010001101001", "4321\nHi", "", "exit 0"},
		{{}, "4321\n1001000 1101001 ", "4321\nHi", "", "exit 0"},
		{{}, "4321\n", "4321\n", "", "exit 0"},
		{{}, "1\n0000000", "1\n\0"s, "", "exit 0"},
		{{}, "4321\n1001000101", "4321\nH", "decode: 3 bits left over\n", "exit 1"},
		{{}, "4321\n1", "4321\n", "decode: 1 bit left over\n", "exit 1"},
		{{}, "4321\n100100", "4321\n", "decode: 6 bits left over\n", "exit 1"},
		{{}, "", "", not_a_server, "exit 1"},
		{{}, "4321", "4321", not_a_server, "exit 1"},
		{{}, "10010001101001", "10010001101001", not_a_server, "exit 1"},
		{{"-8"}, "1\n0100100001101001", "1\nHi", "", "exit 0"},
		{{"--eight-bit"}, "1\n11000011 10101001", "1\n\xc3\xa9", "", "exit 0"},
		{{"-8"}, "1\n1100001", "1\n", "decode: 7 bits left over\n", "exit 1"},
		{{"-8"}, "1", "1", not_a_server, "exit 1"},
		{{"-8", "-8"}, "1\n01001000", "1\nH", "", "exit 0"},
		// Where the server cut a message: the partial byte dropped and the
	        // place in the output told, the status that of the end of the input.
		{{}, "4321\n1001000110\n1101001", "4321\nHi",
			"decode: a message was cut after byte 6 of the output (3 bits dropped)\n",
			"exit 0"},
		{{}, "1\n1\n\n1101001", "1\ni",
			"decode: a message was cut after byte 2 of the output (1 bit dropped)\n"
			"decode: a message was cut after byte 2 of the output\n",
			"exit 0"},
		{{}, "1\n1001000\n11", "1\nH",
			"decode: a message was cut after byte 3 of the output\n"
			"decode: 2 bits left over\n",
			"exit 1"},
		{{"-8"}, "1\n010010\n01101001", "1\ni",
			"decode: a message was cut after byte 2 of the output (6 bits dropped)\n",
			"exit 0"},
	};
	for (const ProgramCase &t : cases) {
		SCOPED_TRACE(shown(t.input) + " with " + testing::PrintToString(t.args));
		kiv_test::Finished run = run_decode(t.args, t.input);
		EXPECT_EQ(run.out, t.out);
		EXPECT_EQ(run.err, t.err);
		EXPECT_EQ(run.status, t.status);
	}
}

// An option it does not take is named, quoted so that it stays on one line,
// then the usage lines follow, all on standard error.
TEST(DecodeProgram, RefusesOptionsItDoesNotTake)
{
	const std::pair<std::vector<std::string>, std::string> cases[] = {
		{{"-9"}, "unrecognized option '-9'"},
		{{"-8x", "file"}, "unrecognized option '-x'"},
		{{"--eights"}, "unrecognized option '--eights'"},
		{{"--eight-bit=1"}, "option '--eight-bit=1' takes no value"},
		{{"--\x1b[2J"}, "unrecognized option '--\\x1b[2J'"},
	};
	for (const auto &[args, error] : cases) {
		SCOPED_TRACE(testing::PrintToString(args));
		kiv_test::Finished run = run_decode(args, "1\n1001000");
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err, "decode: " + error + "\n" + usage);
		EXPECT_EQ(run.status, "exit 2");
	}
}

// Each file is one server's output, decoded in turn from its own pid line;
// "-" is standard input, named as a file is only beside files.  A file that is refused does not
// stop the next one, and the status says that one was.
TEST(DecodeProgram, DecodesEachFileInTurn)
{
	kiv_test::TempDir dir;
	std::string hi = dir.file("hi", "11\n" + bit_digits("Hi", 7));
	std::string cut = dir.file("cut", "22\n101\n" + bit_digits("ok", 7));
	std::string half = dir.file("half", "33\n100");
	std::string eight = dir.file("eight", "77\n" + bit_digits("\xc3\xa9", 8));
	std::string strange = dir.path() + "/a\nb";
	struct Case {
		std::vector<std::string> args;
		std::string input;  // standard input
		std::string out;
		std::string err;
		std::string status;
	};
	const Case cases[] = {
		{{hi, cut}, "", "11\nHi22\nok",
			"decode: " + cut
				+ ": a message was cut after byte 8 of the output (3 bits "
				  "dropped)\n",
			"exit 0"},
		{{hi, "-", hi}, "44\n" + bit_digits("to", 7), "11\nHi44\nto11\nHi", "", "exit 0"},
		// Standard input alone is not named, given as "-" or not at all;
	        // beside a file, it is.
		{{"-"}, "55\n1\n", "55\n",
			"decode: a message was cut after byte 3 of the output (1 bit dropped)\n",
			"exit 0"},
		{{}, "55\n1\n", "55\n",
			"decode: a message was cut after byte 3 of the output (1 bit dropped)\n",
			"exit 0"},
		{{hi, "-"}, "55\n1\n", "11\nHi55\n",
			"decode: standard input: a message was cut after byte 8 of the output (1 "
			"bit "
			"dropped)\n",
			"exit 0"},
		{{"-8", half, eight}, "", "33\n77\n\xc3\xa9",
			"decode: " + half + ": 3 bits left over\n", "exit 1"},
		{{strange, hi}, "", "11\nHi",
			"decode: cannot read '" + dir.path()
				+ "/a\\nb': No such file or directory\n",
			"exit 1"},
		{{"--", "-"}, "66\n" + bit_digits("-", 7), "66\n-", "", "exit 0"},
	};
	for (const Case &t : cases) {
		SCOPED_TRACE(testing::PrintToString(t.args));
		kiv_test::Finished run = run_decode(t.args, t.input);
		EXPECT_EQ(run.out, t.out);
		EXPECT_EQ(run.err, t.err);
		EXPECT_EQ(run.status, t.status);
	}
}

// Where the text and the report share a terminal, the report of a cut
// stands on a line of its own between the text before and after it.
TEST(DecodeProgram, TellsACutOnALineOfItsOwnOnATerminal)
{
	auto [master, slave] = kiv_test::open_terminal();
	kiv_test::Fd input = kiv_test::memory_file("1\n1001000101\n1101001\n");
	kiv_test::Launch launch = decode_launch({}, input.get(), slave.get());
	launch.err = slave.get();
	kiv_test::Process decode(launch);
	slave.reset();
	EXPECT_EQ(kiv_test::terminal_text(master),
		"1\nH\ndecode: a message was cut after byte 3 of the output (3 bits dropped)\ni\n"
		"decode: a message was cut after byte 4 of the output\n");
	EXPECT_EQ(kiv_test::finish(decode, Clock::now() + guard).status, "exit 0");
}

// --help and --version answer on standard output and read no input.
TEST(DecodeProgram, AnswersHelpAndVersion)
{
	for (const char *option : {"-h", "--help", "--version"}) {
		SCOPED_TRACE(option);
		kiv_test::Launch launch = decode_launch({option}, -1);
		launch.pipe_in = true;  // never written to nor closed: a read would hang
		kiv_test::Process decode(launch);
		kiv_test::Finished run = kiv_test::finish(decode, Clock::now() + guard);
		EXPECT_EQ(run.status, "exit 0");
		EXPECT_EQ(run.err, "");
		if (option == "--version"s) {
			EXPECT_EQ(run.out, "decode (libkiv) "s + KIV_VERSION + "\n");
		} else {
			EXPECT_TRUE(run.out.starts_with(usage)) << run.out;
			for (const char *listed : {"-8, --eight-bit", "-h, --help", "--version",
				     "Exit status:", "a message was cut"})
				EXPECT_NE(run.out.find(listed), std::string::npos) << listed;
		}
	}
}

// Past one read(2) buffer of decode, the decoding goes on where it stopped.
TEST(DecodeProgram, DecodesInputLongerThanItsBuffer)
{
	for (int bits : {7, 8}) {
		SCOPED_TRACE(bits);
		std::string input = "99\n";
		std::string want = "99\n";
		for (int i = 0; i < 30000; i++) {
			char c = static_cast<char>(bits == 7 ? ' ' + i % 95 : i % 256);
			input += bit_digits(std::string(1, c), bits) + (i % 5 ? "" : " ");
			want += c;
		}
		kiv_test::Finished run = run_decode(bits == 7 ? std::vector<std::string>{}
							      : std::vector<std::string>{"-8"},
			input);
		EXPECT_EQ(run.out, want);
		EXPECT_EQ(run.err, "");
		EXPECT_EQ(run.status, "exit 0");
	}
}

// Bytes decode completed by each read of its input, counted afresh from
// the input and the sizes of the reads.
std::vector<std::size_t> completed_by_reads(const std::string &input,
	const std::vector<std::size_t> &reads)
{
	std::vector<std::size_t> completed;
	std::size_t at = 0;
	bool in_pid_line = true;
	int digits = 0;
	for (std::size_t size : reads) {
		std::size_t made = 0;
		for (std::size_t end = at + size; at < end; at++) {
			char c = input[at];
			if (in_pid_line) {
				in_pid_line = c != '\n';
				made++;
			} else if ((c == '0' || c == '1') && ++digits == 7) {
				digits = 0;
				made++;
			}
		}
		completed.push_back(made);
	}
	return completed;
}

// Every read that completes bytes is followed by exactly one write of them
// all, before the next read: 100 000 bytes take a few system calls, not
// 100 000.
TEST(DecodeProgram, WritesWhatEachReadCompletesInOneWrite)
{
	std::string message;
	for (int i = 0; i < 100000; i++)
		message += static_cast<char>(' ' + i % 95);
	std::string digits = bit_digits(message, 7);
	for (std::size_t at = 5000; at < digits.size(); at += 5000)
		digits.insert(at, " ");
	const std::string input = "4321\n" + digits;
	kiv_test::Fd file = kiv_test::memory_file(input);
	kiv_test::Launch launch = decode_launch({}, file.get());
	launch.argv[0] = logged_decode_path;
	launch.log_fd = io_log_fd;
	launch.env = {"KIV_IO_LOG_FD=" + std::to_string(io_log_fd)};
	kiv_test::Finished run = kiv_test::run(launch, Clock::now() + guard);
	ASSERT_EQ(run.status, "exit 0") << run.err;
	EXPECT_EQ(run.out, "4321\n" + message);

	std::vector<std::size_t> reads, writes_expected;
	std::vector<std::string> log, log_expected;
	std::istringstream lines(run.log);
	for (std::string what, size; lines >> what >> size;) {
		log.push_back(what + " " + size);
		if (what == "read" && size != "0")
			reads.push_back(std::stoul(size));
	}
	for (std::size_t i = 0; i < reads.size(); i++) {
		log_expected.push_back("read " + std::to_string(reads[i]));
		std::size_t made = completed_by_reads(input, reads)[i];
		if (made != 0)
			log_expected.push_back("write " + std::to_string(made));
	}
	log_expected.push_back("read 0");
	EXPECT_EQ(log, log_expected);
	EXPECT_LT(log.size(), 100u);
}

TEST(DecodeProgram, ReportsAFailedWrite)
{
	kiv_test::Fd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
	ASSERT_TRUE(full) << std::strerror(errno);
	kiv_test::Fd input = kiv_test::memory_file("1\n1001000");
	kiv_test::Finished run =
		kiv_test::run(decode_launch({}, input.get(), full.get()), Clock::now() + guard);
	EXPECT_EQ(run.err,
		"decode: cannot write standard output: "s + std::strerror(ENOSPC) + "\n");
	EXPECT_EQ(run.status, "exit 1");
}

// A reader that has gone away ends decode at its next write, by SIGPIPE and
// without a word, also when it was started with SIGPIPE ignored.
TEST(DecodeProgram, DiesSilentlyWhenItsReaderGoesAway)
{
	for (bool ignored : {false, true}) {
		SCOPED_TRACE(ignored ? "started with SIGPIPE ignored" : "SIGPIPE as it comes");
		kiv_test::Pipe out;
		out.read.reset();
		kiv_test::Fd input = kiv_test::memory_file("1\n" + bit_digits("Hi", 7));
		kiv_test::Launch launch = decode_launch({}, input.get(), out.write.get());
		if (ignored)
			launch.ignored = {SIGPIPE};
		kiv_test::Finished run = kiv_test::run(launch, Clock::now() + guard);
		EXPECT_EQ(run.err, "");
		EXPECT_EQ(run.status, "killed by "s + strsignal(SIGPIPE));
	}
}

TEST(DecodeProgram, ReportsAFailedRead)
{
	kiv_test::Fd directory(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	ASSERT_TRUE(directory) << std::strerror(errno);
	kiv_test::Finished run =
		kiv_test::run(decode_launch({}, directory.get()), Clock::now() + guard);
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err, "decode: cannot read standard input: "s + std::strerror(EISDIR) + "\n");
	EXPECT_EQ(run.status, "exit 1");
}

// With its input still open, decode has written every byte whose last digit
// it was given: the pid line, then each character.  A byte written too early
// would be read in place of the next one expected.
TEST(DecodeProgram, WritesEachByteBeforeTheInputEnds)
{
	kiv_test::Launch launch = decode_launch({}, -1);
	launch.pipe_in = true;
	kiv_test::Process decode(launch);
	signal(SIGPIPE, SIG_IGN);  // a decode gone early fails the write below

	const std::pair<std::string, std::string> steps[] = {
		{"43", "43"},
		{"21\n", "21\n"},
		{"100100", ""},
		{"0", "H"},
		{"110", ""},
		{"1001 ", "i"},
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
