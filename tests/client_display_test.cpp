// What the client shows a person: the trace on a terminal, nothing of it
// when quiet, the progress line with or without escape sequences, and the
// notice of a FIFO that waits for its writer.  Pipes and files get the trace
// byte for byte (client_delivery_test.cpp).
#include <gtest/gtest.h>

#include "programs.hpp"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "proc.hpp"

namespace {

using namespace kiv_test;

std::string announced(const Server &server, const std::string &bytes)
{
	return "client: sending " + bytes + " to process " + server.pid_text()
		+ ": it answers every bit, so each goes as soon as the one before has arrived\n";
}

// On a terminal each byte is its line, then its digits on a line of their
// own; a control byte or a byte of 0x80 or more shows as \xNN.
TEST(ClientDisplay, TraceOnATerminalIsOneLineAByteEscaped)
{
	struct Row {
		const char *name;
		std::vector<std::string> options;
		std::string message;
		std::string shown;
	};
	for (const Row &row : {Row{"escape sequence", {}, "\x1b[",
				       "\\x1b 27 11011\n0011011\n[ 91 1011011\n1011011\n"},
		     Row{"newline and delete", {}, "\n\x7f",
			     "\\x0a 10 1010\n0001010\n\\x7f 127 1111111\n1111111\n"},
		     Row{"eight bits", {"-8"}, "\xc3\xa9",
			     "\\xc3 195 11000011\n11000011\n\\xa9 169 10101001\n10101001\n"},
		     Row{"printable", {}, "Hi!",
			     "H 72 1001000\n1001000\ni 105 1101001\n1101001\n! 33 "
			     "100001\n0100001\n"},
		     Row{"one byte", {}, "A", trace("A") + "\n"}}) {
		SCOPED_TRACE(row.name);
		auto [master, slave] = open_terminal();
		Server server;
		std::vector<std::string> args = row.options;
		args.insert(args.end(), {server.pid_text(), row.message});
		Launch launch = client_launch(quick_client_path, args, server.pid());
		launch.out = slave.get();
		Process client(launch);
		slave.reset();
		std::string terminal = terminal_text(master);
		ClientRun run = finish(client);
		EXPECT_EQ(run.status, "exit 0");
		EXPECT_EQ(terminal, row.shown);
		EXPECT_EQ(run.err, "");
	}
}

// Quiet: not a byte on standard output, the message whole, with either
// protocol; the real client too.
TEST(ClientDisplay, QuietWritesNoTrace)
{
	for (const char *path : {quick_client_path, client_path}) {
		for (const char *quiet : {"-q", "--quiet"}) {
			SCOPED_TRACE(std::string(path) + " " + quiet);
			Server server;
			ClientRun run =
				run_client(path, {quiet, server.pid_text(), "Hi"}, server.pid());
			ASSERT_TRUE(server.await_digits(14));
			server.settle();
			EXPECT_EQ(run.status, "exit 0");
			EXPECT_EQ(run.out, "");
			EXPECT_EQ(run.err, "");
			EXPECT_EQ(server.digits(), bit_digits("Hi"));
		}
	}
	Server server;
	ClientRun run =
		run_client(quick_client_path, {"-qp", server.pid_text(), "Hi"}, server.pid());
	ASSERT_TRUE(server.await_digits(14));
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.out, "");
}

// Quiet, with both outputs on one terminal: the announcement and the
// refusals stay, the trace does not.
TEST(ClientDisplay, QuietOnATerminalKeepsTheLinesOfStandardError)
{
	for (bool refused : {false, true}) {
		SCOPED_TRACE(refused ? "refused" : "sent");
		auto [master, slave] = open_terminal();
		Server server;
		std::string message = refused ? "caf\xc3\xa9" : "Hi";
		Launch launch = client_launch(quick_client_path, {"-q", server.pid_text(), message},
			server.pid());
		launch.out = launch.err = slave.get();
		Process client(launch);
		slave.reset();
		std::string terminal = terminal_text(master);
		ClientRun run = finish(client);
		EXPECT_EQ(run.status, refused ? "exit 1" : "exit 0");
		EXPECT_EQ(terminal,
			refused ? "client: byte 4 of the message (0xc3) does not fit in seven "
				  "bits; -8 "
				  "sends eight bits a byte\n"
				: announced(server, "2 bytes"));
	}
}

// The client stops itself in the second byte of three; held stopped past
// quick_client's progress_after, it shows the progress when it goes on.
constexpr int stop_after = 10;
constexpr auto past_progress_after = client::progress_after + 200ms;

struct Term {
	const char *name;
	std::vector<std::string> env;  // "TERM=..."; none: TERM unset
	bool escapes;
};

// Quiet, both outputs on one terminal: the progress line and its summary.
// With TERM dumb, empty or unset, no escape byte reaches the terminal: the
// line is redrawn with a carriage return, blanks cover what a longer line
// left, and the summary ends the line.
TEST(ClientDisplay, ProgressLineQuietWithOrWithoutEscapes)
{
	for (const Term &term :
		{Term{"xterm", {"TERM=xterm"}, true}, Term{"dumb", {"TERM=dumb"}, false},
			Term{"empty", {"TERM="}, false}, Term{"unset", {}, false}}) {
		SCOPED_TRACE(term.name);
		auto [master, slave] = open_terminal();
		Server server;
		Launch launch = client_launch(quick_client_path, {"-q", server.pid_text(), "abc"},
			server.pid());
		launch.env.push_back("KIV_STOP_AFTER=" + std::to_string(stop_after));
		launch.env.insert(launch.env.end(), term.env.begin(), term.env.end());
		if (term.env.empty())
			launch.argv.insert(launch.argv.begin(), {"/usr/bin/env", "-u", "TERM"});
		launch.out = launch.err = slave.get();
		Process client(launch);
		slave.reset();
		ASSERT_TRUE(wait_stopped(client));
		auto stopped = Clock::now();
		while (Clock::now() - stopped < past_progress_after)
			std::this_thread::sleep_for(past_progress_after - (Clock::now() - stopped));
		ASSERT_EQ(kill(client.pid(), SIGCONT), 0);
		std::string terminal = terminal_text(master);
		ClientRun run = finish(client);
		EXPECT_EQ(run.status, "exit 0");
		const std::string head = announced(server, "3 bytes");
		ASSERT_TRUE(terminal.starts_with(head + "\rclient: 2 of 3 bytes, "))
			<< shown(terminal);
		EXPECT_EQ(terminal.find('\x1b') == std::string::npos, !term.escapes)
			<< shown(terminal);
		EXPECT_TRUE(terminal.ends_with(term.escapes ? " bytes/s\033[K\n" : "\n"))
			<< shown(terminal);
		// Each drawing of the line from its start; without escapes, each at
		// least as long as the one before.
		std::vector<std::string> drawn;
		for (std::size_t at = head.size(); at < terminal.size();) {
			std::size_t next = std::min(terminal.find('\r', at + 1), terminal.size());
			drawn.push_back(terminal.substr(at, next - at));
			at = next;
		}
		ASSERT_GE(drawn.size(), 2u);
		EXPECT_TRUE(drawn.back().starts_with("\rclient: sent 3 bytes in "))
			<< shown(terminal);
		for (std::size_t i = 1; i < drawn.size() && !term.escapes; i++) {
			std::string line = drawn[i].substr(0, drawn[i].find('\n'));
			EXPECT_GE(line.size(), drawn[i - 1].size()) << shown(terminal);
		}
	}
}

// A FIFO no process has opened for writing: the client waits for a writer,
// saying so on a terminal and nothing elsewhere, then sends what it wrote.
class Fifo {
public:
	Fifo() : path_(dir_.path() + "/message")
	{
		if (mkfifo(path_.c_str(), 0600) != 0)
			throw std::runtime_error("cannot make a FIFO");
	}

	const std::string &path() const { return path_; }

private:
	TempDir dir_;
	std::string path_;
};

bool waits_for_input(pid_t pid)
{
	std::string call = current_syscall(pid);
	return call == std::to_string(SYS_poll) || call == std::to_string(SYS_ppoll);
}

// A writer that opens the FIFO and closes it unwritten gives an empty
// message: nothing to send, status 0.
TEST(ClientDisplay, FifoWithoutAWriter)
{
	for (const std::string message : {"Hi", ""}) {
		for (bool terminal_there : {true, false}) {
			SCOPED_TRACE(shown(message)
				+ (terminal_there ? " on a terminal" : " in a pipe"));
			Fifo fifo;
			auto [master, slave] = open_terminal();
			Server server;
			Launch launch = client_launch(quick_client_path,
				{"-q", "-f", fifo.path(), server.pid_text()}, server.pid());
			if (terminal_there)
				launch.err = slave.get();
			Process client(launch);
			slave.reset();
			ASSERT_TRUE(eventually([&] { return waits_for_input(client.pid()); }));
			{
				Fd writer(open(fifo.path().c_str(), O_WRONLY | O_CLOEXEC));
				ASSERT_TRUE(writer);
				ASSERT_EQ(write(writer.get(), message.data(), message.size()),
					static_cast<ssize_t>(message.size()));
			}
			ClientRun run = finish(client);
			ASSERT_TRUE(server.await_digits(7 * message.size()));
			server.settle();
			EXPECT_EQ(run.status, "exit 0");
			EXPECT_EQ(server.digits(), bit_digits(message));
			const std::string notice =
				"client: waiting for a writer to open " + fifo.path() + "\n";
			if (terminal_there) {
				EXPECT_EQ(terminal_text(master),
					notice
						+ announced(server,
							message.empty() ? "0 bytes" : "2 bytes"));
			} else {
				EXPECT_EQ(run.err, "");
			}
		}
	}
}

}  // namespace
