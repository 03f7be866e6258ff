// server --text: one record a message, its boundaries the turns, the plain
// senders' bits a record of their own; and the pid line on a terminal.
#include <gtest/gtest.h>

#include "protocol.h"
#include "server_sender.hpp"

#include <csignal>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace server_test;
using kiv_test::bit_digits;

// A server of records.
Server text_server()
{
	return Server(std::vector<std::string>{"--text"});
}

// Reads until the server has written text in all after its pid line, then
// whatever else comes within a short span.
std::string records(Server &server, const std::string &text)
{
	server.await_digits(text.size());
	server.settle(late_digits);
	return server.digits();
}

std::string record(pid_t pid, const std::string &text)
{
	return std::to_string(pid) + ": " + text + "\n";
}

// One bit by kill, once the one before has been taken: standard signals of
// one kind that meet while pending count as one.
bool plain_bits(const Server &server, const std::string &digits)
{
	for (char d : digits) {
		int sig = d == '1' ? SIGUSR1 : SIGUSR2;
		if (kill(server.pid(), sig) != 0 || !taken(server, sig))
			return false;
	}
	return true;
}

// Two clients one after the other: two records, in the order sent, each
// naming its sender.
TEST(ServerText, ClientsOneAfterTheOther)
{
	Server server = text_server();
	std::string expected;
	for (const char *message : {"Hello, world", "installed notes"}) {
		Process client(kiv_test::client_launch(kiv_test::client_path,
			{server.pid_text(), message}, server.pid()));
		EXPECT_EQ(kiv_test::finish(client).status, "exit 0");
		expected += record(client.pid(), message);
	}
	EXPECT_EQ(records(server, expected), expected);
}

// Eight clients at once: eight records, each whole, one for each client.
TEST(ServerText, EightAtOnce)
{
	Server server = text_server();
	std::vector<std::unique_ptr<Process>> clients;
	std::set<std::string> expected;
	std::size_t size = 0;
	for (char letter = 'a'; letter < 'a' + 8; letter++) {
		std::string message(40, letter);
		clients.push_back(std::make_unique<Process>(kiv_test::client_launch(
			kiv_test::client_path, {server.pid_text(), message}, server.pid())));
		expected.insert(record(clients.back()->pid(), message));
		size += expected.rbegin()->size();
	}
	for (auto &client : clients)
		EXPECT_EQ(kiv_test::finish(*client).status, "exit 0");
	std::istringstream lines(records(server, std::string(size, '.')));
	std::set<std::string> got;
	for (std::string line; std::getline(lines, line);)
		got.insert(line + "\n");
	EXPECT_EQ(got, expected);
}

// An eight-bit message (its question says so) and a seven-bit one in one
// server's life: each decodes right; UTF-8 stays as it is, control bytes and
// a byte that is no UTF-8 are escaped, and so is the backslash.
TEST(ServerText, EightBitsAndSevenInOneLife)
{
	Server server = text_server();
	Sender a(server), b(server);
	// Whole sequences of two, three and four bytes; then no UTF-8: a lone
	// 0xff, an overlong form, a surrogate, past U+10FFFF, a sequence cut short.
	const std::string utf8 = "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x98\x80 \xff\x01"
				 "\xe0\x80\x80\xed\xa0\x80\xf4\x90\x80\x80\xe2\x9c";
	ASSERT_EQ(a.message(10, utf8, protocol::eight_bits), "");
	ASSERT_EQ(b.message(20, "tab\there\\"), "");
	std::string expected =
		record(a.pid(),
			"h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x98\x80 \\xff\\x01"
			"\\xe0\\x80\\x80\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80\\xe2\\x9c")
		+ record(b.pid(), "tab\\x09here\\\\");
	EXPECT_EQ(records(server, expected), expected);
}

// Bits sent with kill form a record of their own, which ends when a client
// is granted its turn; one that ends inside a byte is marked cut, as a
// client's is.
TEST(ServerText, PlainBitsARecordOfTheirOwn)
{
	Server server = text_server();
	ASSERT_TRUE(plain_bits(server, bit_digits("Hi")));
	Sender a(server);
	ASSERT_EQ(a.message(1, "ok"), "");
	ASSERT_TRUE(plain_bits(server, bit_digits("Yo") + "101"));
	Sender b(server);
	ASSERT_EQ(b.message(1, "go"), "");
	std::string expected = "plain: Hi\n" + record(a.pid(), "ok")
		+ "plain (cut after byte 2): Yo\n" + record(b.pid(), "go");
	EXPECT_EQ(records(server, expected), expected);
}

// The plain record ends after three seconds without a plain bit, the plain
// protocol's pace being one a second: a pause of two seconds inside a byte
// keeps it one record, which ends once the bits have stopped.
TEST(ServerText, APlainRecordOutlastsAPauseOfTwoSeconds)
{
	Server server = text_server();
	const std::string digits = bit_digits("Hi");
	ASSERT_TRUE(plain_bits(server, digits.substr(0, 3)));
	std::this_thread::sleep_for(2s);
	ASSERT_TRUE(plain_bits(server, digits.substr(3)));
	EXPECT_EQ(records(server, "plain: Hi\n"), "plain: Hi\n");
}

// A message longer than a line holds comes in lines of 4096 bytes, each but
// the last marked as continued.
TEST(ServerText, ALongMessageInPieces)
{
	Server server = text_server();
	const std::string message = kiv_test::long_message(5000);
	Process client(kiv_test::client_launch(kiv_test::client_path, {server.pid_text(), message},
		server.pid()));
	EXPECT_EQ(kiv_test::finish(client).status, "exit 0");
	std::string expected = std::to_string(client.pid()) + " (continues): "
		+ message.substr(0, 4096) + "\n" + record(client.pid(), message.substr(4096));
	EXPECT_EQ(records(server, expected), expected);
}

// Eight-bit text cut into lines keeps a UTF-8 sequence whole: the "é" that
// would straddle the end of the first line begins the second.
TEST(ServerText, APieceEndsBeforeASequence)
{
	Server server = text_server();
	Sender a(server);
	const std::string message = std::string(4095, 'a') + "\xc3\xa9z";
	ASSERT_EQ(a.message(1, message, protocol::eight_bits), "");
	std::string expected = std::to_string(a.pid()) + " (continues): " + std::string(4095, 'a')
		+ "\n" + record(a.pid(), "\xc3\xa9z");
	EXPECT_EQ(records(server, expected), expected);
}

// On a terminal the pid line says what it is; piped, it is the bare pid.
TEST(ServerText, ThePidLineOnATerminal)
{
	auto [master, slave] = kiv_test::open_terminal();
	Launch launch;
	launch.argv = {kiv_test::server_path};
	launch.out = slave.get();
	Process server(launch);
	slave.reset();
	std::string line;
	ASSERT_TRUE(read_line(master.get(), line, Clock::now() + deadline)) << line;
	EXPECT_EQ(line, "server " + std::to_string(server.pid()) + ": waiting for messages\n");
	Server piped = text_server();
	EXPECT_EQ(piped.output(), piped.pid_line());
}

}  // namespace
