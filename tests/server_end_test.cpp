// How the end of a message is told, in both writers: its hand-back
// confirmed only once all of it is written, a server that cannot write
// ending with status 1 and no confirmation, a server ended by a signal
// writing what it held, marked; a message granted after plain bits that
// left a byte unfinished decoding whole.
#include <gtest/gtest.h>

#include "server_sender.hpp"

#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <vector>

#include "protocol.h"

namespace {

using namespace server_test;
using kiv_test::bit_digits;

Launch server_launch(Shown shown)
{
	Launch l;
	l.argv = {kiv_test::server_path};
	for (const std::string &arg : args_of(shown))
		l.argv.push_back(arg);
	return l;
}

// holder granted the server, its question telling length (0: not told), and
// the bits of whole sent, then the digits unfinished; "" when each was
// answered, or the first reply that was not.
std::string begin_message(Sender &holder, std::uint32_t length, const std::string &whole,
	const std::string &unfinished, unsigned &next)
{
	std::string told = length != 0 ? " " + std::to_string(length) : "";
	next = 2;
	if (std::string got = holder.say("ask 1" + told); got != grant(1))
		return "ask: " + got;
	if (std::string failed = holder.send(whole, next); !failed.empty())
		return failed;
	return holder.send_bits(unfinished, next);
}

// ---------------------------------------------------------------- a whole message

struct Told {
	std::string name;
	std::uint32_t length;  // as its question told it; 0: not told
	bool hands_back;       // or is killed after its last byte
};

class ServerWhole : public testing::TestWithParam<WithWriter<Told>> {};

// Handed back after its last byte, its length told or not, or found gone
// after the last byte its question told: no mark.
TEST_P(ServerWhole, IsNotMarked)
{
	const WithWriter<Told> &w = GetParam();
	Server server(args_of(w.shown));
	Sender sender(server);
	unsigned next = 0;
	ASSERT_EQ(begin_message(sender, w.row.length, "Hi", "", next), "");
	if (w.row.hands_back) {
		ASSERT_EQ(sender.say("release " + std::to_string(next)), released(next));
	} else {
		ASSERT_EQ(kill(sender.pid(), SIGKILL), 0);
		sender.process().wait();
	}
	const std::string output = w.shown == Shown::digits
		? bit_digits("Hi")
		: std::to_string(sender.pid()) + ": Hi\n";
	server.await_digits(output.size());
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), output);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ServerWhole,
	testing::ValuesIn(against_both(std::vector<Told>{{"Untold", 0, true}, {"Told", 2, true},
		{"ToldGoneAfterItsLastByte", 2, false}})),
	kiv_test::row_name);

// ---------------------------------------------------------------- output that fails

enum class Output {
	reader_gone,  // a pipe whose reader goes once it has read the pid line
	cannot_grow,  // a file of at most 512 bytes (ulimit -f 1), as a device that is full
};

struct Failing {
	std::string name;
	Output output;
	bool client;         // the client sends, else a protocol_sender
	std::string reason;  // as the error line gives it
};

std::string file_text(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

class ServerCannotWrite : public testing::TestWithParam<WithWriter<Failing>> {};

// The message goes in whole from the sender's side; the server cannot keep
// it: it ends with status 1, saying why, and the message's end is never
// confirmed (its last bits or its hand-back go unanswered): the client
// exits 1.
TEST_P(ServerCannotWrite, ConfirmsNothingAndExits)
{
	const Failing &f = GetParam().row;
	const Shown shown = GetParam().shown;
	kiv_test::TempDir dir;
	const std::string path = dir.path() + "/out";
	kiv_test::Fd file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
	ASSERT_TRUE(file);
	kiv_test::Pipe out;
	Launch launch = server_launch(shown);
	if (f.output == Output::cannot_grow) {
		launch.argv.insert(launch.argv.begin(),
			{"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\""});
		launch.ignored = {SIGXFSZ};
		launch.out = file.get();
	} else {
		launch.out = out.write.get();
	}
	Process server(launch);
	out.write.reset();
	std::string pid_line;
	if (f.output == Output::reader_gone) {
		ASSERT_TRUE(read_line(out.read.get(), pid_line, Clock::now() + deadline));
		out.read.reset();
	} else {
		ASSERT_TRUE(kiv_test::eventually([&] {
			pid_line = file_text(path);
			return pid_line.ends_with("\n");
		}));
	}
	ASSERT_EQ(pid_line, std::to_string(server.pid()) + "\n");
	const std::string message = kiv_test::long_message(600);
	if (f.client) {
		Process client(kiv_test::client_launch(kiv_test::quick_client_path,
			{"-q", std::to_string(server.pid()), message}, server.pid()));
		kiv_test::ClientRun run = kiv_test::finish(client);
		EXPECT_EQ(run.status, "exit 1");
		EXPECT_TRUE(run.err.starts_with("client: ")) << run.err;
	} else {
		Sender sender(server.pid());
		EXPECT_NE(sender.message(1, message), "");
	}
	std::string err;
	EXPECT_TRUE(kiv_test::read_all({{server.err(), &err}}, Clock::now() + deadline));
	EXPECT_EQ(err,
		std::string("server: cannot write a ")
			+ (shown == Shown::digits ? "digit" : "record") + ": " + f.reason + "\n");
	EXPECT_EQ(kiv_test::describe(server.wait()), "exit 1");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ServerCannotWrite,
	testing::ValuesIn(against_both(
		std::vector<Failing>{{"ReaderGone", Output::reader_gone, false, "Broken pipe"},
			{"ReaderGoneClient", Output::reader_gone, true, "Broken pipe"},
			{"CannotGrow", Output::cannot_grow, false, "File too large"},
			{"CannotGrowClient", Output::cannot_grow, true, "File too large"}})),
	kiv_test::row_name);

// ---------------------------------------------------------------- the server's end

// The holder has sent whole and then the digits unfinished of the next
// byte, and told length (0: not told), when the server gets sig.
struct Ending {
	std::string name;
	int sig;
	std::string whole;
	std::string unfinished;
	std::uint32_t length;
	bool marked;  // cut by the server's end: all but a message known whole
};

using EndCase = WithWriter<Ending>;

std::vector<EndCase> end_cases()
{
	return against_both(std::vector<Ending>{
		{"TermInsideAByte", SIGTERM, "He", "101", 5, true},
		{"IntInsideAByte", SIGINT, "He", "101", 5, true},
		{"HupInsideAByte", SIGHUP, "He", "101", 5, true},
		{"TermOnAByteLengthUntold", SIGTERM, "He", "", 0, true},
		{"TermShortOfItsLength", SIGTERM, "He", "", 5, true},
		{"TermWithAllItsBytes", SIGTERM, "Hello", "", 5, false},
	});
}

// What the server leaves of the held message: in the digits, its whole bytes
// and the digits it held back, then the mark; in the records, the record.
std::string left_behind(const EndCase &c, pid_t holder)
{
	const Ending &e = c.row;
	if (c.shown == Shown::digits)
		return bit_digits(e.whole) + e.unfinished
			+ (e.marked ? std::string(1, protocol::cut_mark) : "");
	std::string mark;
	if (e.marked) {
		mark = " (cut by the server's end after byte " + std::to_string(e.whole.size())
			+ (e.length != 0 ? " of " + std::to_string(e.length) : "") + ")";
	}
	return std::to_string(holder) + mark + ": " + e.whole + "\n";
}

class ServerEndedBy : public testing::TestWithParam<EndCase> {};
class ServerEndedUnderAClient : public testing::TestWithParam<Shown> {};

// It writes what it holds, marked unless it is known whole, and ends by the
// signal, so its parent sees why; the holder's hand-back then finds no one to
// confirm it.
TEST_P(ServerEndedBy, WritesWhatItHeldMarked)
{
	const EndCase &c = GetParam();
	Server server(args_of(c.shown));
	Sender holder(server);
	unsigned next = 0;
	ASSERT_EQ(begin_message(holder, c.row.length, c.row.whole, c.row.unfinished, next), "");
	ASSERT_EQ(kill(server.pid(), c.row.sig), 0);
	EXPECT_EQ(kiv_test::describe(server.process().wait()),
		std::string("killed by ") + strsignal(c.row.sig));
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), left_behind(c, holder.pid()));
	EXPECT_NE(holder.say("release " + std::to_string(next)), released(next));
}

INSTANTIATE_TEST_SUITE_P(Signals, ServerEndedBy, testing::ValuesIn(end_cases()),
	kiv_test::row_name);

// A client stopped inside its second byte ("abc", its tenth bit) when the
// server is ended: the server writes what it held, marked, and the client,
// continued, finds it gone and exits 1.
TEST_P(ServerEndedUnderAClient, WritesWhatItHeldAndTheClientFails)
{
	const Shown shown = GetParam();
	Server server(args_of(shown));
	Launch launch = kiv_test::client_launch(kiv_test::quick_client_path,
		{"-q", server.pid_text(), "abc"}, server.pid());
	launch.env.push_back("KIV_STOP_AFTER=10");
	Process client(launch);
	ASSERT_TRUE(kiv_test::wait_stopped(client));
	ASSERT_EQ(kill(server.pid(), SIGTERM), 0);
	EXPECT_EQ(kiv_test::describe(server.process().wait()), "killed by Terminated");
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	EXPECT_EQ(kiv_test::finish(client).status, "exit 1");
	server.settle(late_digits);
	EXPECT_EQ(server.digits(),
		shown == Shown::digits ? bit_digits("a") + "110" + protocol::cut_mark
				       : std::to_string(client.pid())
				+ " (cut by the server's end after byte 1 of 3): a\n");
}

INSTANTIATE_TEST_SUITE_P(Writers, ServerEndedUnderAClient,
	testing::Values(Shown::digits, Shown::records),
	[](const testing::TestParamInfo<Shown> &info) {
		return std::string(info.param == Shown::digits ? "Digits" : "Records");
	});

// ---------------------------------------------------------------- ended while it waits to write

// True once the server waits in write(2); false at the deadline.
bool waits_in_write(Server &server)
{
	return kiv_test::eventually([&] {
		return kiv_test::current_syscall(server.pid()) == std::to_string(SYS_write);
	});
}

// The server waiting in a write, its output read by no one: the holder's
// bits fill the pipe until one goes unanswered.
void full_of_bits(Server &server, Sender &holder)
{
	unsigned next = 0;
	ASSERT_EQ(begin_message(holder, 0, "", "", next), "");
	const std::string digits = bit_digits(kiv_test::long_message(12000));
	std::string reply;
	for (std::size_t at = 0; reply.empty() && at < digits.size(); at += 7000)
		reply = holder.send_bits(digits.substr(at, 7000), next);
	ASSERT_NE(reply, "") << "a pipe that holds the whole message";
	ASSERT_TRUE(waits_in_write(server));
}

// The holder's "He" held, and the server's output filled by the test
// through a description of its own, which alone does not wait: what the
// server holds cannot be written when it ends.
void holding_a_full_pipe(Server &server, Sender &holder)
{
	unsigned next = 0;
	ASSERT_EQ(begin_message(holder, 0, "He", "", next), "");
	const std::string out = "/proc/" + server.pid_text() + "/fd/1";
	kiv_test::Fd fill(open(out.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
	ASSERT_TRUE(fill) << std::strerror(errno);
	fcntl(fill.get(), F_SETPIPE_SZ, 4096);
	const std::string page(4096, '1');
	for (std::size_t size = page.size(); size > 0; size /= 2) {
		while (write(fill.get(), page.data(), size) > 0) {
		}
		ASSERT_EQ(errno, EAGAIN);
	}
}

struct AtOnce {
	std::string name;
	Shown shown;
	void (*block)(Server &server, Sender &holder);
	std::vector<int> signals;  // each after the first sent once the server waits in a write
};

void PrintTo(const AtOnce &row, std::ostream *os)
{
	*os << row.name;
}

class ServerEndedWaitingToWrite : public testing::TestWithParam<AtOnce> {};

// An ending signal that finds the server waiting to write a digit ends it
// at once, since what it holds cannot be written; so does a second one that
// comes while the server ending by the first waits to write what it held:
// the server dies of that second signal.
TEST_P(ServerEndedWaitingToWrite, EndsAtOnce)
{
	const AtOnce &row = GetParam();
	Server server(args_of(row.shown));  // its output read by no one from here on
	Sender holder(server);
	ASSERT_NO_FATAL_FAILURE(row.block(server, holder));
	for (std::size_t i = 0; i < row.signals.size(); i++) {
		ASSERT_TRUE(i == 0 || waits_in_write(server)) << "ended by signal " << i + 1;
		ASSERT_EQ(kill(server.pid(), row.signals[i]), 0);
	}
	ASSERT_TRUE(server.process().wait_until(Clock::now() + deadline));
	EXPECT_EQ(kiv_test::describe(server.process().status()),
		std::string("killed by ") + strsignal(row.signals.back()));
}

INSTANTIATE_TEST_SUITE_P(Writes, ServerEndedWaitingToWrite,
	testing::Values(AtOnce{"ADigitByOneSignal", Shown::digits, full_of_bits, {SIGTERM}},
		AtOnce{"WhatItHeldByASecondTerm", Shown::records, holding_a_full_pipe,
			{SIGTERM, SIGTERM}},
		AtOnce{"WhatItHeldByAnInt", Shown::digits, holding_a_full_pipe, {SIGTERM, SIGINT}}),
	kiv_test::row_name);

// A server started with SIGINT ignored (a shell's background job) keeps it
// ignored: the holder's message goes on, and SIGTERM still ends it.
TEST(ServerEnded, AnEndingIgnoredAtStartStaysIgnored)
{
	Launch launch = server_launch(Shown::digits);
	launch.ignored = {SIGINT};
	Server server(launch);
	Sender holder(server);
	unsigned next = 0;
	ASSERT_EQ(begin_message(holder, 0, "H", "", next), "");
	ASSERT_EQ(kill(server.pid(), SIGINT), 0);
	ASSERT_EQ(holder.send("i", next), "");
	ASSERT_EQ(holder.say("release " + std::to_string(next)), released(next));
	ASSERT_EQ(kill(server.pid(), SIGTERM), 0);
	EXPECT_EQ(kiv_test::describe(server.process().wait()), "killed by Terminated");
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), bit_digits("Hi"));
}

// ---------------------------------------------------------------- plain bits, then a client

// Three bits sent by hand leave a byte unfinished; the client granted next
// has its message after a cut mark, so decode reads it whole and says where
// the cut fell.
TEST(ServerPlainThenClient, DecodeShowsTheMessageWhole)
{
	Server server;
	for (int sig : {SIGUSR1, SIGUSR2, SIGUSR1})
		ASSERT_TRUE(server.echo(sig));
	Process client(kiv_test::client_launch(kiv_test::quick_client_path,
		{"-q", server.pid_text(), "Hello"}, server.pid()));
	EXPECT_EQ(kiv_test::finish(client).status, "exit 0");
	ASSERT_TRUE(server.await_digits(3 + 1 + 7 * 5));
	server.settle(late_digits);
	kiv_test::TempDir dir;
	kiv_test::Fd in(open(dir.file("out", server.output()).c_str(), O_RDONLY | O_CLOEXEC));
	Launch decode;
	decode.argv = {KIV_DECODE};
	decode.in = in.get();
	kiv_test::Finished run = kiv_test::run(decode, Clock::now() + deadline);
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.out, server.pid_line() + "Hello");
	EXPECT_EQ(run.err,
		"decode: a message was cut after byte " + std::to_string(server.pid_line().size())
			+ " of the output (3 bits dropped)\n");
}

}  // namespace
