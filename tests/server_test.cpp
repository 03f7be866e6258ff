// The server as a process: its pid line, its digits, its failures.
#include <gtest/gtest.h>

#include "programs.hpp"

#include <csignal>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "proc.hpp"

namespace {

using namespace kiv_test;

struct ServerArgs {
	const char *name;
	std::vector<std::string> args;
};

void PrintTo(const ServerArgs &a, std::ostream *os)
{
	*os << a.name;
}

class ServerStarts : public testing::TestWithParam<ServerArgs> {};

// The pid line is the process's own pid, and nothing follows it unasked.
TEST_P(ServerStarts, AnnouncesItsPidOnly)
{
	Server server(GetParam().args);
	server.settle(300ms);
	EXPECT_EQ(server.output(), server.pid_line());
	EXPECT_TRUE(server.process().running());
}

INSTANTIATE_TEST_SUITE_P(Args, ServerStarts,
	testing::Values(ServerArgs{"None", {}}, ServerArgs{"DoubleDash", {"--"}}), row_name);

// Signals sent by hand, the first the moment the pid line is read.
TEST(Server, EchoesSignalsSentByHand)
{
	Server server;
	for (int sig : {SIGUSR1, SIGUSR2, SIGUSR2, SIGUSR1, SIGUSR1, SIGUSR2})
		ASSERT_TRUE(server.echo(sig)) << "after \"" << server.digits() << "\"";
	server.settle();
	EXPECT_EQ(server.output(), server.pid_line() + "100110");
	EXPECT_TRUE(server.process().running());
}

// Waiting costs no processor time, and the server is still there to answer.
TEST(Server, StaysAliveAndIdle)
{
	Server server;
	ASSERT_TRUE(server.echo(SIGUSR1));
	long before = cpu_ticks(server.pid());
	ASSERT_GE(before, 0);
	std::this_thread::sleep_for(1500ms);
	long after = cpu_ticks(server.pid());
	long ticks_a_second = sysconf(_SC_CLK_TCK);
	EXPECT_TRUE(server.process().running());
	// A loop that spins would use about 1.5 s, 150 ticks at 100 a second.
	EXPECT_LE(after - before, ticks_a_second / 20) << "ticks in 1.5 s of waiting";
	ASSERT_TRUE(server.echo(SIGUSR2));
	EXPECT_EQ(server.output(), server.pid_line() + "10");
}

enum class Output {
	closed,       // by the shell that becomes the server
	full,         // /dev/full
	reader_gone,  // a pipe whose reader goes once it has read the pid line
};

struct OutputFailure {
	const char *name;
	Output output;
	std::string err;
};

void PrintTo(const OutputFailure &o, std::ostream *os)
{
	*os << o.name;
}

class ServerOutputFails : public testing::TestWithParam<OutputFailure> {};

TEST_P(ServerOutputFails, SaysSoAndExits)
{
	const OutputFailure &o = GetParam();
	Launch launch;
	launch.argv = {server_path};
	kiv_test::Fd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
	ASSERT_TRUE(full);
	Pipe out;
	if (o.output == Output::closed)
		launch.argv = {"/bin/sh", "-c", "exec \"$0\" >&-", server_path};
	launch.out = o.output == Output::full ? full.get() : out.write.get();
	Process server(launch);
	out.write.reset();
	if (o.output == Output::reader_gone) {
		std::string pid_line;
		ASSERT_TRUE(read_line(out.read.get(), pid_line, Clock::now() + server_deadline));
		out.read.reset();
		ASSERT_EQ(kill(server.pid(), SIGUSR1), 0);
	}
	std::string err;
	if (!read_all({{server.err(), &err}}, Clock::now() + server_deadline)) {
		ADD_FAILURE() << "the server did not end";
		server.stop();
	}
	EXPECT_EQ(err, o.err);
	EXPECT_EQ(describe(server.wait()), "exit 1");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ServerOutputFails,
	testing::Values(OutputFailure{"Closed", Output::closed,
				"server: cannot write the pid line: Bad file descriptor\n"},
		OutputFailure{"DeviceFull", Output::full,
			"server: cannot write the pid line: No space left on device\n"},
		OutputFailure{"ReaderGone", Output::reader_gone,
			"server: cannot write a digit: Broken pipe\n"}),
	row_name);

// Both signals pending when the server goes on: the kernel hands over
// SIGUSR1 first.  Were SIGUSR2 let in while the SIGUSR1 handler starts, its
// digit would come first.
TEST(Server, DigitsInTheOrderTheSignalsAreTaken)
{
	Server server;
	ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
	ASSERT_TRUE(eventually([&] { return status_field(server.pid(), "State") == "T"; }));
	ASSERT_EQ(kill(server.pid(), SIGUSR2), 0);
	ASSERT_EQ(kill(server.pid(), SIGUSR1), 0);
	ASSERT_EQ(kill(server.pid(), SIGCONT), 0);
	ASSERT_TRUE(server.await_digits(2));
	EXPECT_EQ(server.digits(), "10");
}

}  // namespace
