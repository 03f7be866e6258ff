// The server driven by senders of the acknowledged protocol
// (protocol_sender), a step at a time, for the server's process tests.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "drevla.h"
#include "proc.hpp"
#include "process.hpp"
#include "programs.hpp"
#include "protocol.h"
#include "unprivileged.hpp"

namespace server_test {

using kiv_test::Clock;
using kiv_test::Launch;
using kiv_test::Process;
using kiv_test::read_line;
using kiv_test::Server;
using namespace std::chrono_literals;

inline constexpr auto deadline = 20s;       // only to end a hung run
inline constexpr auto late_digits = 200ms;  // what a settled server may still write

// ---------------------------------------------------------------- programs

// The programs the test runs and how: as the test's user, or as another
// (so that a queue of signals held full is not root's) from a place that
// user may run them.
struct Programs {
	std::string server = kiv_test::server_path;
	std::string sender = KIV_PROTOCOL_SENDER;
	std::string filler = KIV_QUEUE_FILLER;
	uid_t user = 0;

	Launch server_launch() const
	{
		Launch l;
		l.argv = {server};
		l.user = user;
		return l;
	}
};

// The programs as the user of users runs them.
inline Programs as_user(kiv_test::UnprivilegedPrograms &users)
{
	Programs programs;
	programs.user = users.user();
	for (std::string *path : {&programs.server, &programs.sender, &programs.filler})
		*path = users.program(*path);
	return programs;
}

// ---------------------------------------------------------------- writers

// How a server shows what it takes, a column of the tables of its tests.
enum class Shown { digits, records };

inline std::vector<std::string> args_of(Shown shown)
{
	return shown == Shown::records ? std::vector<std::string>{"--text"}
				       : std::vector<std::string>{};
}

// A row of a table, run against one writer.
template <typename Row> struct WithWriter {
	std::string name;  // the row's, then "Digits" or "Records"
	Row row;
	Shown shown;
};

template <typename Row> void PrintTo(const WithWriter<Row> &c, std::ostream *os)
{
	*os << c.name;
}

// Each row twice, against the digits and against the records.
template <typename Row> std::vector<WithWriter<Row>> against_both(const std::vector<Row> &rows)
{
	std::vector<WithWriter<Row>> cases;
	for (const Row &r : rows) {
		cases.push_back({r.name + "Digits", r, Shown::digits});
		cases.push_back({r.name + "Records", r, Shown::records});
	}
	return cases;
}

// ---------------------------------------------------------------- processes

// An answer as a sender reports it.
inline std::string answer(int sig, int value)
{
	char text[32];
	std::snprintf(text, sizeof text, "%s %08x", sig == SIGUSR1 ? "usr1" : "usr2",
		static_cast<unsigned>(value));
	return text;
}

// A protocol_sender of the server, a step at a time.
class Sender {
public:
	explicit Sender(const Server &server, const Programs &programs = {})
	    : Sender(server.pid(), programs)
	{
	}

	// Of a server whose output the test reads otherwise.
	explicit Sender(pid_t server, const Programs &programs = {})
	    : process_(launch(server, programs))
	{
	}

	pid_t pid() const { return process_.pid(); }
	Process &process() { return process_; }

	// A command sent on, its reply not awaited.
	void tell(const std::string &command)
	{
		std::string line = command + "\n";
		ssize_t n = write(process_.in(), line.data(), line.size());
		if (n != static_cast<ssize_t>(line.size()))
			throw std::runtime_error("cannot tell the sender " + command);
	}

	// The reply to the last command told.
	std::string reply()
	{
		std::string line;
		if (!read_line(process_.out(), line, Clock::now() + 2 * deadline))
			return "no reply: \"" + line + "\"";
		line.pop_back();
		return line;
	}

	std::string say(const std::string &command)
	{
		tell(command);
		return reply();
	}

	// The bits of text, width a byte, each answered, counted on from next;
	// "" when all were answered, or the first reply that was not the answer.
	std::string send(const std::string &text, unsigned &next, int width = 7)
	{
		return send_bits(kiv_test::bit_digits(text, width), next);
	}

	// A whole turn: the question of q (of its width), the bits of text, the
	// hand-back; "" when each was answered, or the first reply that was not.
	std::string message(unsigned q, const std::string &text, int width = 7)
	{
		std::string ask = width == protocol::eight_bits ? "ask8 " : "ask ";
		std::string got = say(ask + std::to_string(q));
		if (got != answer(SIGUSR1, protocol::tagged(protocol::question_tag(width), q)))
			return "ask: " + got;
		unsigned next = q + 1;
		if (std::string failed = send(text, next, width); !failed.empty())
			return failed;
		got = say("release " + std::to_string(next));
		if (got != answer(SIGUSR1, protocol::tagged(protocol::hand_back_tag, next)))
			return "release: " + got;
		return "";
	}

	// Bits as digits, as send() sends them.
	std::string send_bits(const std::string &digits, unsigned &next)
	{
		if (digits.empty())
			return "";
		unsigned last = next + static_cast<unsigned>(digits.size()) - 1;
		std::string got = say("bits " + std::to_string(next) + " " + digits);
		if (got != answer(SIGUSR1, protocol::tagged(protocol::message_tag, last)))
			return got;
		next = last + 1;
		return "";
	}

private:
	static Launch launch(pid_t server, const Programs &programs)
	{
		Launch l;
		l.argv = {programs.sender, std::to_string(server)};
		l.pipe_in = true;
		l.user = programs.user;
		return l;
	}

	Process process_;
};

// The replies a sender reports: a grant or a bit's answer, the answer to a
// hand-back, and busy.
inline std::string grant(unsigned q)
{
	return answer(SIGUSR1, protocol::tagged(protocol::message_tag, q));
}

inline std::string released(unsigned r)
{
	return answer(SIGUSR1, protocol::tagged(protocol::hand_back_tag, r));
}

inline std::string busy(pid_t holder)
{
	return answer(SIGUSR2, protocol::tagged(protocol::busy_tag, static_cast<unsigned>(holder)));
}

// Waits until the server has taken the standard signal sig (none pending in
// its ShdPnd): sent again before that, it would be dropped by the kernel.
// False at the deadline.
inline bool taken(const Server &server, int sig)
{
	return kiv_test::eventually([&] {
		return (kiv_test::status_mask(server.pid(), "ShdPnd") & kiv_test::signal_bit(sig))
			== 0;
	});
}

// Waits until the process is in the state the letter names; false at the deadline.
inline bool wait_for_state(pid_t pid, const std::string &letter)
{
	return kiv_test::eventually([&] { return kiv_test::status_field(pid, "State") == letter; });
}

}  // namespace server_test
