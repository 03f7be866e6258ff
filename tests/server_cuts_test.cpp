// Where a holder's turn is cut: its incomplete byte dropped, the cut marked,
// the next message on a byte boundary of the server's digits, whichever bit
// it was cut at and whatever the widths; what one forged signal can no
// longer do; a new process at the pid of a gone waiter.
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

namespace {

using namespace server_test;
using kiv_test::bit_digits;
using kiv_test::decoded;

constexpr int question = protocol::question_signal;

std::string ask(int width, unsigned q)
{
	return (width == protocol::eight_bits ? "ask8 " : "ask ") + std::to_string(q);
}

// The grant of a question of that width: its own value.
std::string granted(int width, unsigned q)
{
	return answer(SIGUSR1, protocol::tagged(protocol::question_tag(width), q));
}

// The digits after the cut mark, and those before it; the test fails when
// there is no mark.
std::pair<std::string, std::string> split_at_cut(const std::string &digits)
{
	std::size_t mark = digits.find(protocol::cut_mark);
	EXPECT_NE(mark, std::string::npos) << digits;
	if (mark == std::string::npos)
		return {digits, ""};
	return {digits.substr(0, mark), digits.substr(mark + 1)};
}

// ---------------------------------------------------------------- cut at any bit

struct CutAt {
	std::string name;
	int width;  // of the holder; the waiter's is the other one
	int bits;   // of its second byte sent when it is killed
};

void PrintTo(const CutAt &c, std::ostream *os)
{
	*os << c.name;
}

std::vector<CutAt> every_bit()
{
	std::vector<CutAt> cuts;
	for (int width : {protocol::seven_bits, protocol::eight_bits}) {
		for (int bits = 0; bits < width; bits++)
			cuts.push_back({(width == 7 ? "Seven" : "Eight") + std::to_string(bits),
				width, bits});
	}
	return cuts;
}

class ServerCutHolder : public testing::TestWithParam<CutAt> {};

// The holder sends one whole byte and some bits of the next, and is killed
// with SIGKILL; a waiter of the other width follows.  Before the mark: the
// holder's whole byte; after it: the waiter's message, decoding whole.
TEST_P(ServerCutHolder, TheWaiterFollowsTheMarkWhole)
{
	const CutAt &cut = GetParam();
	const int other =
		cut.width == protocol::eight_bits ? protocol::seven_bits : protocol::eight_bits;
	Server server;
	Sender b(server);
	{
		Sender a(server);
		unsigned next = 101;
		ASSERT_EQ(a.say(ask(cut.width, 100)), granted(cut.width, 100));
		ASSERT_EQ(a.send("x", next, cut.width), "");
		ASSERT_EQ(a.send_bits(bit_digits("y", cut.width).substr(0, cut.bits), next), "");
		ASSERT_EQ(b.say(ask(other, 7)), busy(a.pid()));
		ASSERT_EQ(kill(a.pid(), SIGKILL), 0);
		a.process().wait();
	}
	ASSERT_EQ(b.say("wait 5000"), granted(other, 7));
	unsigned next = 8;
	ASSERT_EQ(b.send("Hi", next, other), "");
	ASSERT_EQ(b.say("release " + std::to_string(next)), released(next));
	server.settle(late_digits);
	auto [before, after] = split_at_cut(server.digits());
	EXPECT_EQ(before, bit_digits("x", cut.width));
	EXPECT_EQ(after, bit_digits("Hi", other));
	EXPECT_EQ(decoded(after, other), "Hi");
}

INSTANTIATE_TEST_SUITE_P(Bits, ServerCutHolder, testing::ValuesIn(every_bit()), kiv_test::row_name);

// A client interrupted twice ends inside its byte ("abc", stopped at its
// tenth signal, three bits into "b"); the waiter behind it decodes whole.
TEST(ServerCutClient, InterruptedTwiceTheWaiterFollowsWhole)
{
	Server server;
	Launch launch = kiv_test::client_launch(kiv_test::quick_client_path,
		{server.pid_text(), "abc"}, server.pid());
	launch.env.push_back("KIV_STOP_AFTER=10");
	Process holder(launch);
	ASSERT_TRUE(kiv_test::wait_stopped(holder));
	Sender waiter(server);
	ASSERT_EQ(waiter.say("ask 7"), busy(holder.pid()));
	for (int sig : {SIGINT, SIGTERM, SIGCONT})
		ASSERT_EQ(kill(holder.pid(), sig), 0);
	EXPECT_EQ(kiv_test::finish(holder).status, "killed by Terminated");
	ASSERT_EQ(waiter.say("wait 5000"), grant(7));
	unsigned next = 8;
	ASSERT_EQ(waiter.send("Hi", next), "");
	server.settle(late_digits);
	auto [before, after] = split_at_cut(server.digits());
	EXPECT_EQ(before, bit_digits("a"));
	EXPECT_EQ(after, bit_digits("Hi"));
}

// A hand-back inside a byte (a client that stops early) drops the byte too.
TEST(ServerCutClient, HandedBackInsideAByte)
{
	Server server;
	Sender a(server), b(server);
	unsigned next = 2;
	ASSERT_EQ(a.say("ask 1"), grant(1));
	ASSERT_EQ(a.send_bits("101", next), "");
	ASSERT_EQ(b.say("ask 50"), busy(a.pid()));
	ASSERT_EQ(a.say("release 5"), released(5));
	ASSERT_EQ(b.say("wait 5000"), grant(50));
	unsigned next_b = 51;
	ASSERT_EQ(b.send("ok", next_b), "");
	server.settle(late_digits);
	EXPECT_EQ(server.digits(), protocol::cut_mark + bit_digits("ok"));
}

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
