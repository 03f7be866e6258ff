// Clients of the acknowledged protocol at once, into one server: each
// message whole and in one piece, in the order the clients asked; a holder
// killed, stopped, or a waiting client interrupted.
#include <gtest/gtest.h>

#include "programs.hpp"
#include "proc.hpp"
#include "protocol.h"

#include <csignal>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kiv_test;

// Reads the terminal until it shows text; false when it ends first.
bool terminal_shows(const Fd &master, std::string &shown, const std::string &text)
{
	return read_until(master.get(), shown, Clock::now() + client_deadline,
		[&](const std::string &t) { return t.find(text) != std::string::npos; });
}

// The line of a waiting client that names the holder: sending, or stopped.
std::string waiting_for(pid_t holder, bool stopped = false)
{
	return "client: waiting: process " + std::to_string(holder)
		+ (stopped ? " holds this server and is stopped\n"
			   : " is sending to this server\n");
}

// The questions quick_client has sent so far, as its log shows them.
std::size_t questions_asked(const Process &client)
{
	std::istringstream log(client.log());
	std::size_t count = 0;
	for (std::string pid, sig, rest; log >> pid >> sig && std::getline(log, rest);)
		count += sig == std::to_string(protocol::question_signal) ? 1 : 0;
	return count;
}

// n real clients started at once, each with size bytes of one letter of its
// own: every client exits 0, and the server's stream decodes as n runs of
// size bytes, one for each letter.
void expect_whole_messages(int n, std::size_t size)
{
	Server server;
	std::vector<std::unique_ptr<Process>> clients;
	for (int i = 0; i < n; i++) {
		std::string message(size, static_cast<char>('A' + i));
		clients.push_back(std::make_unique<Process>(
			client_launch(client_path, {server.pid_text(), message}, server.pid())));
	}
	for (int i = 0; i < n; i++) {
		ClientRun run = finish(*clients[i]);
		EXPECT_EQ(run.status, "exit 0") << "client " << i << ": " << run.err;
	}
	ASSERT_TRUE(server.await_digits(7 * size * n));
	server.settle();
	std::vector<std::string> pieces = runs(decoded(server.digits()));
	ASSERT_EQ(pieces.size(), static_cast<std::size_t>(n));
	std::set<char> letters;
	for (const std::string &piece : pieces) {
		EXPECT_EQ(piece.size(), size) << piece[0];
		letters.insert(piece[0]);
	}
	EXPECT_EQ(letters.size(), static_cast<std::size_t>(n));
}

TEST(Turns, TwoClientsAtOnceEachMessageWhole)
{
	expect_whole_messages(2, 3000);
}

TEST(Turns, EightClientsAtOnceEachMessageWhole)
{
	expect_whole_messages(8, 500);
}

// A holder killed in the middle of its message: the waiting client, once it
// asks again, is served; the killed one's stream is cut where it died.
TEST(Turns, KilledHolderFreesTheServer)
{
	const std::string first = long_message(100000);
	Server server;
	Process holder(client_launch(client_path, {server.pid_text(), first}, server.pid()));
	ASSERT_TRUE(server.await_digits(700));
	auto [master, slave] = open_terminal();
	Launch launch = client_launch(client_path, {server.pid_text(), "Bye"}, server.pid());
	launch.err = slave.get();
	Process waiter(launch);
	slave.reset();
	std::string shown;
	ASSERT_TRUE(terminal_shows(master, shown, waiting_for(holder.pid()))) << shown;
	ASSERT_EQ(kill(holder.pid(), SIGKILL), 0);  // left a zombie until the end of the test
	ClientRun run = finish(waiter);
	EXPECT_EQ(run.status, "exit 0");
	server.settle();
	std::string digits = server.digits();
	const std::string bye = bit_digits("Bye");
	ASSERT_TRUE(digits.ends_with(bye)) << digits.substr(digits.size() - 21);
	// The holder's whole bytes, then the newline that marks its cut.
	std::string cut = digits.substr(0, digits.size() - bye.size());
	ASSERT_TRUE(cut.ends_with('\n')) << cut.substr(cut.size() - 10);
	cut.pop_back();
	EXPECT_GE(cut.size(), 700u);
	EXPECT_EQ(cut.size() % 7, 0u);
	EXPECT_EQ(cut, bit_digits(first).substr(0, cut.size()));
}

// A stopped holder keeps the server: the waiting client names it stopped and waits;
// interrupted, it hands its place back and ends; the holder, continued,
// finishes, and the next client follows it.
TEST(Turns, StoppedHolderKeepsTheServer)
{
	const std::string first = long_message(300);
	Server server;
	Launch stopping =
		client_launch(quick_client_path, {server.pid_text(), first}, server.pid());
	stopping.env.push_back("KIV_STOP_AFTER=700");
	Process holder(stopping);
	ASSERT_TRUE(wait_stopped(holder));

	auto [master, slave] = open_terminal();
	Launch launch = client_launch(quick_client_path, {server.pid_text(), "Bye"}, server.pid());
	launch.err = slave.get();
	Process waiter(launch);
	slave.reset();
	std::string shown;
	ASSERT_TRUE(terminal_shows(master, shown, waiting_for(holder.pid(), true))) << shown;
	EXPECT_EQ(shown, waiting_for(holder.pid(), true));
	// Told busy, it asks again while it waits, and still waits.
	const std::size_t asked = questions_asked(waiter);
	ASSERT_TRUE(eventually([&] { return questions_asked(waiter) > asked; })) << waiter.log();
	EXPECT_TRUE(waiter.running());
	ASSERT_EQ(kill(waiter.pid(), SIGINT), 0);
	ClientRun interrupted = finish(waiter);
	EXPECT_EQ(interrupted.status, "killed by Interrupt");
	EXPECT_EQ(interrupted.out, "");
	auto [log, values] = queued_values(interrupted.kills);
	expect_no_bits(log);
	ASSERT_FALSE(values.empty());
	EXPECT_EQ(static_cast<unsigned>(values.back()) & 0xff000000u, 0x6c000000u)
		<< "the last signal is no hand-back";
	ASSERT_TRUE(server.await_digits(700));
	server.settle();
	EXPECT_EQ(server.digits(), bit_digits(first).substr(0, 700));

	ASSERT_EQ(kill(holder.pid(), SIGCONT), 0);
	ClientRun run = finish(holder);
	EXPECT_EQ(run.status, "exit 0");
	ClientRun next = run_client(client_path, {server.pid_text(), "ok"}, server.pid());
	EXPECT_EQ(next.status, "exit 0");
	ASSERT_TRUE(server.await_digits(7 * (first.size() + 2)));
	server.settle();
	EXPECT_EQ(server.digits(), bit_digits(first) + bit_digits("ok"));
}

// A process that takes the question as a server does (SIGURG caught as
// well as both user signals) and never answers: it is asked for five
// seconds, a terminal is told that the client waits, and the refusal says
// what was seen, with no advice to change protocol.
TEST(LiveServer, ServerLikeProcessIsNeverSentToThePlainProtocol)
{
	Server receiver({"question"}, receiver_path);
	ASSERT_TRUE(eventually(
		[&] { return (status_mask(receiver.pid(), "SigCgt") & signal_bit(SIGURG)) != 0; }));
	auto [master, slave] = open_terminal();
	Launch launch =
		client_launch(quick_client_path, {receiver.pid_text(), "hi"}, receiver.pid());
	launch.err = slave.get();
	auto start = Clock::now();
	Process client(launch);
	slave.reset();
	std::string shown = terminal_text(master);
	ClientRun run = finish(client);
	EXPECT_GE(Clock::now() - start, client::answer_patience);
	const std::string p = "client: process " + receiver.pid_text();
	const std::string patience = quick_seconds(client::answer_patience);
	EXPECT_EQ(run.status, "exit 1");
	EXPECT_EQ(shown,
		"client: waiting for process " + receiver.pid_text() + " to answer (up to "
			+ patience + ")\n" + p + " does not answer: no answer within " + patience
			+ "\n");
	expect_no_bits(run.kills);
	receiver.settle();
	EXPECT_EQ(receiver.digits(), "");
}

}  // namespace
