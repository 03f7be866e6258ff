// The client while another process of the same user holds the signal queue
// full.  As root its programs run as a user of the test's own; otherwise its
// tests run one at a time with every other test that fills a queue
// (RESOURCE_LOCK signal_queue): their processes would see it full too.
#include <gtest/gtest.h>

#include "programs.hpp"
#include "protocol.h"

#include <csignal>
#include <memory>
#include <string>

#include "unprivileged.hpp"

namespace {

using namespace kiv_test;

// Another process of the same user holds the signal queue full in the
// middle of a message (as root, all of them run as a user of this test
// alone, so that the queue is no one else's), then lets it go: the client's bits arrive without
// their information meanwhile, are not written, and go again until
// answered; the message arrives exact.  The client stops itself once it has
// taken the answer to its 700th bit, so that nothing of the transfer holds
// a place in the queue while it is filled: from then on no place frees until
// the filler lets go.  Held full for longer than a stall takes, the stall is
// told, with its cause, and so is its end.
TEST(Stalls, SignalQueueHeldFull)
{
	UnprivilegedPrograms own(User::own);
	SigpendingLimit limit(32);
	Launch server_launch;
	server_launch.argv = {own.program(server_path)};
	server_launch.user = own.user();
	Server server(server_launch);
	const std::string message = long_message(300);
	std::string client_path = own.program(quick_client_path);
	Launch stopping =
		client_launch(client_path.c_str(), {server.pid_text(), message}, server.pid());
	stopping.env.push_back("KIV_STOP_AT_ANSWER=700");
	stopping.user = own.user();
	Process client(stopping);
	ASSERT_TRUE(wait_stopped(client));

	QueueHeldFull full(own.program(KIV_QUEUE_FILLER), own.user(), true);
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	server.settle(
		std::chrono::duration_cast<std::chrono::milliseconds>(client::stall_after + 1s));
	EXPECT_TRUE(client.running());
	EXPECT_EQ(server.digits(), bit_digits(message).substr(0, 700));
	ASSERT_TRUE(full.let_go());

	expect_delivered_after_stall(client, server, message,
		"the signal queue of its user is full");
}

// No pending signal allowed at all (RLIMIT_SIGPENDING 0) on either side:
// the question reaches the server without its value, or the answer reaches
// the client without it.  The client, before a server, waits its patience,
// then says which queue is full, with no advice to change protocol, and
// sends no bit.  A server whose grant the client could not take holds a
// message that ends before its first byte, which the client's hand-back
// says: the digits mark it cut.
TEST(Stalls, NoPendingSignalAllowedOnEitherSide)
{
	struct Row {
		const char *name;
		bool servers;  // the server's limit is 0, else the client's
		std::string shown;
		std::string digits;
	};
	for (const Row &row : {Row{"the server's", true,
				       "the signal queue of its user is full, so the question "
				       "reached it without its value",
				       ""},
		     Row{"the client's", false,
			     "the signal queue of this client is full, so the answer cannot "
			     "reach it with its value",
			     std::string(1, protocol::cut_mark)}}) {
		SCOPED_TRACE(row.name);
		auto limit = std::make_unique<SigpendingLimit>(0);
		if (!row.servers)
			limit.reset();
		Server server;
		if (row.servers)
			limit.reset();
		else
			limit = std::make_unique<SigpendingLimit>(0);
		ClientRun run =
			run_client(quick_client_path, {server.pid_text(), "hi"}, server.pid());
		limit.reset();
		EXPECT_EQ(run.status, "exit 1");
		EXPECT_EQ(run.err,
			"client: process " + server.pid_text() + " does not answer: " + row.shown
				+ "; try again once the queue has room\n");
		expect_no_bits(run.kills);
		server.settle();
		EXPECT_EQ(server.digits(), row.digits);
	}
}

}  // namespace
