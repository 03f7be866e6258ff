// The client interrupted: the byte under way is finished, then the client
// ends by the signal that came; a second one ends it at once.
#include <gtest/gtest.h>

#include "programs.hpp"
#include "protocol.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace kiv_test;

// The client stops itself after its tenth signal, the third bit of "b"; the
// test signals it while it is stopped and lets it go on.
constexpr int stop_after = 10;

Launch stopping_client(const Server &server, const std::string &message,
	std::vector<int> ignored = {}, bool plain = false)
{
	std::vector<std::string> args = {server.pid_text(), message};
	if (plain)
		args.insert(args.begin(), "-p");
	Launch launch = client_launch(quick_client_path, args, server.pid());
	launch.env.push_back("KIV_STOP_AFTER=" + std::to_string(stop_after));
	launch.ignored = std::move(ignored);
	return launch;
}

struct Interrupt {
	const char *name;
	bool plain;
	std::vector<int> signals;  // sent while the client is stopped
	std::string status;
	std::string err;
	std::string digits;  // of "abc", as far as they went, and the server's cut mark
	bool ended_early;    // the last signal is a hand-back that says so
};

void PrintTo(const Interrupt &i, std::ostream *os)
{
	*os << i.name;
}

class ClientInterrupted : public testing::TestWithParam<Interrupt> {};

std::vector<std::string> log_lines(const std::string &log)
{
	std::vector<std::string> lines;
	for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
		lines.push_back(log.substr(at, end - at));
	return lines;
}

TEST_P(ClientInterrupted, FinishesTheByteOrSaysItDidNot)
{
	const Interrupt &i = GetParam();
	Server server;
	Process client(stopping_client(server, "abc", {}, i.plain));
	ASSERT_TRUE(wait_stopped(client));
	for (int sig : i.signals)
		ASSERT_EQ(kill(client.pid(), sig), 0);
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	ClientRun run = finish(client);
	server.settle();
	EXPECT_EQ(run.status, i.status);
	EXPECT_EQ(run.err, i.err);
	EXPECT_EQ(server.digits(), i.digits);
	std::string trace_abc = trace("abc");
	EXPECT_EQ(run.out, trace_abc.substr(0, std::min(run.out.size(), trace_abc.size())));
	// The question told the length, and the hand-back, if any, that the
	// message ended early, in the upper half of their values.
	const std::string urg = server.pid_text() + " 23 0 queued ";
	std::vector<std::string> signals = log_lines(run.kills);
	ASSERT_GE(signals.size(), 2u) << run.kills;
	EXPECT_EQ(signals[1].starts_with(urg) && signals[1].ends_with(" upper 3"), !i.plain)
		<< run.kills;
	EXPECT_EQ(signals.back().starts_with(urg) && signals.back().ends_with(" upper 1"),
		i.ended_early)
		<< run.kills;
}

const std::string whole_ab =
	"client: interrupted by {sig} after 2 of 3 bytes; each byte sent is whole\n";

std::string named(std::string text, const char *sig)
{
	return text.replace(text.find("{sig}"), 5, sig);
}

// Ended after a whole byte, the message's end is marked in the digits.
const std::string cut_ab = bit_digits("ab") + protocol::cut_mark;

INSTANTIATE_TEST_SUITE_P(Signals, ClientInterrupted,
	testing::Values(Interrupt{"Int", false, {SIGINT}, "killed by Interrupt",
				named(whole_ab, "SIGINT"), cut_ab, true},
		Interrupt{"Term", false, {SIGTERM}, "killed by Terminated",
			named(whole_ab, "SIGTERM"), cut_ab, true},
		Interrupt{"Hup", false, {SIGHUP}, "killed by Hangup", named(whole_ab, "SIGHUP"),
			cut_ab, true},
		// The kernel hands over SIGINT first: the second one ends the client
                // three bits into "b"; the server drops them and marks the cut.
		Interrupt{"Twice", false, {SIGINT, SIGTERM}, "killed by Terminated",
			"client: interrupted again by SIGTERM in byte 2 of 3: "
			"the server drops that byte and marks the message cut\n",
			bit_digits("a") + protocol::cut_mark, false},
		// Plain bits are written as they come: the three stay.
		Interrupt{"PlainTwice", true, {SIGINT, SIGTERM}, "killed by Terminated",
			"client: interrupted again by SIGTERM in byte 2 of 3: its bits sent so "
			"far stay, and the server marks the message cut before the next "
			"acknowledged one\n",
			bit_digits("a") + "110", false}),
	row_name);

// A background job starts with SIGINT ignored, and it stays so.
TEST(ClientInterrupt, IgnoredAtStartStaysIgnored)
{
	Server server;
	Process client(stopping_client(server, "abc", {SIGINT}));
	ASSERT_TRUE(wait_stopped(client));
	ASSERT_EQ(kill(client.pid(), SIGINT), 0);
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	ClientRun run = finish(client);
	ASSERT_TRUE(server.await_digits(21));
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.out, trace("abc"));
	EXPECT_EQ(server.digits(), bit_digits("abc"));
}

// The trace's reader goes away (`client ... | head -c 1`): the writes fail,
// the bits still go.
TEST(ClientInterrupt, TraceReaderGoneStopsNothing)
{
	Server server;
	Pipe trace;
	Launch launch = stopping_client(server, "abc");
	launch.out = trace.write.get();
	Process client(launch);
	trace.write.reset();
	ASSERT_TRUE(wait_stopped(client));
	trace.read.reset();
	ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
	ClientRun run = finish(client);
	ASSERT_TRUE(server.await_digits(21));
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(server.digits(), bit_digits("abc"));
}

}  // namespace

// On a terminal the first interrupt says at once which byte is being
// finished, on a line of its own: after the trace's digits where the trace
// shares the terminal, over the progress line where the trace goes
// elsewhere (erased, or ended on a terminal whose TERM takes no escape
// sequence).  The client then ends as it does off a terminal.
TEST(ClientInterrupt, SaysAtOnceOnATerminal)
{
	const std::string notice = "client: finishing byte 2 of 3; interrupt again to stop now\n";
	const std::string summary = named(whole_ab, "SIGINT");
	struct Row {
		const char *name;
		bool trace_there;
		const char *term;
		std::string before_notice;  // where the trace goes elsewhere
	};
	for (const Row &row : {Row{"the trace elsewhere", false, "TERM=xterm", "\r\033[K"},
		     Row{"the trace on the terminal", true, "TERM=xterm", ""},
		     Row{"the trace elsewhere, TERM dumb", false, "TERM=dumb", "\n"}}) {
		SCOPED_TRACE(row.name);
		auto [master, slave] = open_terminal();
		Server server;
		Launch launch = stopping_client(server, "abc");
		launch.env.push_back(row.term);
		launch.err = slave.get();
		if (row.trace_there)
			launch.out = slave.get();
		Process client(launch);
		slave.reset();
		ASSERT_TRUE(wait_stopped(client));
		ASSERT_EQ(kill(client.pid(), SIGINT), 0);
		ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
		std::string terminal = terminal_text(master);
		ClientRun run = finish(client);
		EXPECT_EQ(run.status, "killed by Interrupt");
		const std::string announced = "client: sending 3 bytes to process "
			+ server.pid_text()
			+ ": it answers every bit, so each goes as soon as the one before has "
			  "arrived\n";
		if (row.trace_there) {
			// Each byte's digits end with a newline of their own there.
			const std::string a = trace("a") + "\n", b = trace("b");
			EXPECT_EQ(terminal,
				announced + a + b.substr(0, b.size() - 4) + "\n" + notice
					+ b.substr(b.size() - 4) + "\n" + summary);
		} else {
			EXPECT_EQ(terminal, announced + row.before_notice + notice + summary);
		}
	}
}
