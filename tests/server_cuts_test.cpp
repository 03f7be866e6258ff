// Where a holder's turn is cut, in both writers: its incomplete byte
// dropped, the cut marked (a newline in the digits, where in the record),
// the next message on a byte boundary and whole, whichever bit it was cut
// at and whatever the widths; what one forged signal can no longer do; a
// new process at the pid of a gone waiter.
#include <gtest/gtest.h>

#include "protocol.h"
#include "server_sender.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/sched.h>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "protocol.h"

namespace {

using namespace server_test;
using kiv_test::bit_digits;

constexpr int question = protocol::question_signal;

int other_width(int width)
{
	return width == protocol::eight_bits ? protocol::seven_bits : protocol::eight_bits;
}

std::string ask(int width, unsigned q)
{
	return (width == protocol::eight_bits ? "ask8 " : "ask ") + std::to_string(q);
}

// The grant of a question of that width: its own value.
std::string granted(int width, unsigned q)
{
	return answer(SIGUSR1, protocol::tagged(protocol::question_tag(width), q));
}

// ---------------------------------------------------------------- the cuts

enum class How {
	killed,             // the holder killed (SIGKILL) without handing back
	handed_back,        // it hands back inside a byte, or short of its length
	ended_early,        // it hands back saying it stopped before its end
	interrupted_once,   // a client, interrupted once inside a byte: it ends it first
	interrupted_twice,  // a client, interrupted twice inside a byte
};

// The first message: width bits a byte, its whole bytes, then the digits of
// the byte under way when it is cut; the length its question told (0: none).
struct Scenario {
	std::string name;
	How how;
	int width;
	std::string whole;
	std::string unfinished;
	std::uint32_t length = 0;
};

using CutCase = WithWriter<Scenario>;

std::vector<CutCase> cut_cases()
{
	std::vector<Scenario> scenarios;
	for (int width : {protocol::seven_bits, protocol::eight_bits}) {
		for (int bits = 0; bits < width; bits++)
			scenarios.push_back({(width == 7 ? "KilledSeven" : "KilledEight")
					+ std::to_string(bits),
				How::killed, width, "x",
				bit_digits("y", width).substr(0, static_cast<std::size_t>(bits))});
	}
	scenarios.push_back({"KilledToldItsLength", How::killed, 7, "xy", "10", 5});
	scenarios.push_back({"HandedBackInTheFirstByte", How::handed_back, 7, "", "101"});
	scenarios.push_back({"HandedBackInTheThirdByte", How::handed_back, 7, "ab", "11"});
	scenarios.push_back({"HandedBackShortOfItsLength", How::handed_back, 7, "ab", "", 5});
	scenarios.push_back({"EndedEarlyOnAByte", How::ended_early, 7, "He", "", 5});
	scenarios.push_back({"EndedEarlyInsideAByte", How::ended_early, 8, "He", "1"});
	// "abc" stopped at its tenth signal: "a" and three bits of "b"; the
	// client tells its length, and interrupted once it ends "b" first.
	scenarios.push_back({"ClientInterruptedTwice", How::interrupted_twice, 7, "a", "110", 3});
	scenarios.push_back({"ClientInterruptedOnce", How::interrupted_once, 7, "ab", "", 3});
	return against_both(scenarios);
}

// The first message sent and cut as the scenario says, while next waits for
// the server; the pid of its sender.
pid_t send_and_cut(const Scenario &s, Server &server, Sender &next)
{
	if (s.how == How::interrupted_once || s.how == How::interrupted_twice) {
		Launch launch = kiv_test::client_launch(kiv_test::quick_client_path,
			{server.pid_text(), "abc"}, server.pid());
		launch.env.push_back("KIV_STOP_AFTER=10");
		Process holder(launch);
		EXPECT_TRUE(kiv_test::wait_stopped(holder));
		EXPECT_EQ(next.say(ask(other_width(s.width), 7)), busy(holder.pid()));
		if (s.how == How::interrupted_twice) {
			EXPECT_EQ(kill(holder.pid(), SIGINT), 0);
		}
		for (int sig : {SIGTERM, SIGCONT})
			EXPECT_EQ(kill(holder.pid(), sig), 0);
		EXPECT_EQ(kiv_test::finish(holder).status, "killed by Terminated");
		return holder.pid();
	}
	Sender a(server);
	unsigned counter = 101;
	std::string told = s.length != 0 ? " " + std::to_string(s.length) : "";
	EXPECT_EQ(a.say(ask(s.width, 100) + told), granted(s.width, 100));
	EXPECT_EQ(a.send(s.whole, counter, s.width), "");
	EXPECT_EQ(a.send_bits(s.unfinished, counter), "");
	EXPECT_EQ(next.say(ask(other_width(s.width), 7)), busy(a.pid()));
	if (s.how == How::killed) {
		EXPECT_EQ(kill(a.pid(), SIGKILL), 0);
		a.process().wait();
	} else {
		std::string release = "release " + std::to_string(counter)
			+ (s.how == How::ended_early ? " 1" : "");
		EXPECT_EQ(a.say(release), released(counter));
	}
	return a.pid();
}

// What the server writes of the cut message and of the next, "Hi".
std::string expected(const CutCase &c, pid_t first, pid_t next)
{
	const Scenario &s = c.row;
	if (c.shown == Shown::digits)
		return bit_digits(s.whole, s.width) + protocol::cut_mark
			+ bit_digits("Hi", other_width(s.width));
	std::string of = s.length != 0 ? " of " + std::to_string(s.length) : "";
	bool early = s.how == How::ended_early || s.how == How::interrupted_once;
	return std::to_string(first) + (early ? " (ended by its sender" : " (cut") + " after byte "
		+ std::to_string(s.whole.size()) + of + "): " + s.whole + "\n"
		+ std::to_string(next) + ": Hi\n";
}

class ServerCut : public testing::TestWithParam<CutCase> {};

// The waiter asks before the cut, of the other width, and is granted its
// turn after it: its message follows the mark whole.
TEST_P(ServerCut, TheNextMessageFollowsTheMarkWhole)
{
	const CutCase &c = GetParam();
	Server server(args_of(c.shown));
	Sender next(server);
	pid_t first = send_and_cut(c.row, server, next);
	const int width = other_width(c.row.width);
	ASSERT_EQ(next.say("wait 5000"), granted(width, 7));
	unsigned counter = 8;
	ASSERT_EQ(next.send("Hi", counter, width), "");
	ASSERT_EQ(next.say("release " + std::to_string(counter)), released(counter));
	const std::string output = expected(c, first, next.pid());
	server.await_digits(output.size());
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), output);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ServerCut, testing::ValuesIn(cut_cases()), kiv_test::row_name);

// ---------------------------------------------------------------- forged signals

// A signal as any process of the server's user may queue it, naming any
// sender (rt_sigqueueinfo), and taken by the server: the next signal of its
// kind is not dropped for meeting it pending.
bool forge(const Server &server, int sig, pid_t named, int value)
{
	siginfo_t info{};
	info.si_signo = sig;
	info.si_code = SI_QUEUE;
	info.si_pid = named;
	info.si_uid = getuid();
	info.si_value.sival_int = value;
	return syscall(SYS_rt_sigqueueinfo, server.pid(), sig, &info) == 0 && taken(server, sig);
}

// A question naming the server would have it grant itself and answer its
// own grant without end.  It is ignored: the server sleeps, and the next
// client is granted.
TEST(ServerForged, AQuestionNamingTheServerChangesNothing)
{
	Server server;
	ASSERT_TRUE(
		forge(server, question, server.pid(), protocol::tagged(protocol::message_tag, 5)));
	ASSERT_TRUE(forge(server, question, server.pid(),
		protocol::tagged(protocol::eight_bit_question_tag, 6)));
	Sender a(server);
	EXPECT_EQ(a.say("ask 1"), grant(1));
	EXPECT_TRUE(wait_for_state(server.pid(), "S"));
	unsigned next = 2;
	EXPECT_EQ(a.send("F", next), "");
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), bit_digits("F"));
}

// A hand-back naming the holder counts only with its next counter value:
// without it, the server stays held, and the holder's message goes on.
TEST(ServerForged, AHandBackWithoutTheCounterChangesNothing)
{
	Server server;
	Sender a(server), b(server);
	ASSERT_EQ(a.say("ask 1"), grant(1));
	for (unsigned r : {0u, 1u, 3u})
		ASSERT_TRUE(forge(server, question, a.pid(),
			protocol::tagged(protocol::hand_back_tag, r)));
	EXPECT_EQ(b.say("ask 9"), busy(a.pid()));
	unsigned next = 2;
	EXPECT_EQ(a.send("G", next), "");
	EXPECT_EQ(a.say("release 9"), released(9));
	EXPECT_EQ(b.say("wait 5000"), grant(9));
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), bit_digits("G"));
}

// Signals forged in the name of a process that /proc shows cannot take an
// answer (a sleep: it neither catches nor blocks the user signals, which
// would end it) get it no answer: it is not granted the server, not told
// busy, not answered, and the server is not held by it.
TEST(ServerForged, NoAnswerToAProcessThatCannotTakeIt)
{
	Server server;
	Launch sleeping;
	sleeping.argv = {"/bin/sleep", "30"};
	Process deaf(sleeping);
	ASSERT_TRUE(wait_for_state(deaf.pid(), "S"));
	struct Forged {
		const char *name;
		int sig;
		int value;
	};
	const Forged unheld[] = {
		{"question", question, protocol::tagged(protocol::message_tag, 5)},
		{"eight-bit question", question,
			protocol::tagged(protocol::eight_bit_question_tag, 6)},
		{"hand-back", question, protocol::tagged(protocol::hand_back_tag, 7)},
	};
	const Forged held[] = {
		{"question while held", question, protocol::tagged(protocol::message_tag, 8)},
		{"bit while held", SIGUSR1, protocol::tagged(protocol::message_tag, 9)},
	};
	for (const Forged &f : unheld) {
		SCOPED_TRACE(f.name);
		ASSERT_TRUE(forge(server, f.sig, deaf.pid(), f.value));
	}
	Sender a(server);
	EXPECT_EQ(a.say("ask 1"), grant(1));
	for (const Forged &f : held) {
		SCOPED_TRACE(f.name);
		ASSERT_TRUE(forge(server, f.sig, deaf.pid(), f.value));
	}
	unsigned next = 2;
	EXPECT_EQ(a.send("F", next), "");
	EXPECT_EQ(a.say("release " + std::to_string(next)), released(next));
	EXPECT_TRUE(deaf.running());
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), bit_digits("F"));
}

// ---------------------------------------------------------------- a reused pid

// protocol_sender started at a pid of our choosing (clone3 with set_tid,
// which takes root), a step at a time as Sender drives one.
class SenderAt {
public:
	SenderAt(pid_t pid, const Server &server)
	{
		int to[2], from[2];
		if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0)
			throw std::runtime_error("cannot make a pipe");
		std::string path = KIV_PROTOCOL_SENDER;
		std::string server_pid = server.pid_text();
		char *argv[] = {path.data(), server_pid.data(), nullptr};
		clone_args args{};
		args.exit_signal = SIGCHLD;
		args.set_tid = reinterpret_cast<std::uintptr_t>(&pid);
		args.set_tid_size = 1;
		long child = syscall(SYS_clone3, &args, sizeof args);
		if (child == 0) {
			dup2(to[0], STDIN_FILENO);
			dup2(from[1], STDOUT_FILENO);
			setsid();
			execv(argv[0], argv);
			_exit(127);
		}
		error_ = child < 0 ? errno : 0;
		pid_ = static_cast<pid_t>(child);
		in_.reset(to[1]);
		out_.reset(from[0]);
		close(to[0]);
		close(from[1]);
	}

	~SenderAt()
	{
		if (pid_ > 0) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
	}

	int error() const { return error_; }

	std::string say(const std::string &command)
	{
		std::string line = command + "\n";
		if (write(in_.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
			return "cannot tell";
		std::string reply;
		if (!read_line(out_.get(), reply, Clock::now() + 2 * deadline))
			return "no reply: \"" + reply + "\"";
		reply.pop_back();
		return reply;
	}

private:
	pid_t pid_ = -1;
	int error_ = 0;
	kiv_test::Fd in_, out_;
};

// A waiter dies, and a new process is given its pid while the server still
// has it among its waiters: its question is answered busy, and it is
// granted its turn in the gone waiter's place.  When another process takes
// the freed pid first, the scenario runs again with a new waiter, a few
// times at most.
TEST(ServerPidReuse, ANewProcessAtAGoneWaitersPidIsServed)
{
	constexpr int attempts = 5;
	for (int attempt = 1; attempt <= attempts; attempt++) {
		SCOPED_TRACE("attempt " + std::to_string(attempt));
		Server server;
		Sender a(server);
		ASSERT_EQ(a.say("ask 1"), grant(1));
		pid_t reused = 0;
		{
			Sender gone(server);
			ASSERT_EQ(gone.say("ask 2"), busy(a.pid()));
			reused = gone.pid();
			gone.process().stop();
		}
		SenderAt newcomer(reused, server);
		if (newcomer.error() == EPERM)
			GTEST_SKIP() << "a process at a chosen pid takes root";
		if (newcomer.error() == EEXIST)
			continue;
		ASSERT_EQ(newcomer.error(), 0) << std::strerror(newcomer.error());
		EXPECT_EQ(newcomer.say("ask 30"), busy(a.pid()));
		ASSERT_EQ(a.say("release 2"), released(2));
		EXPECT_EQ(newcomer.say("wait 5000"), grant(30));
		return;
	}
	GTEST_SKIP() << "the freed pid was taken by another process " << attempts << " times";
}

}  // namespace
