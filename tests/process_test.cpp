// The process harness of tests/support: what a child starts with, where its
// descriptors go, and what a test learns of its end.  Every program test
// stands on these.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "proc.hpp"
#include "process.hpp"

namespace {

using namespace std::chrono_literals;
using kiv_test::Clock;

constexpr auto guard = 15s;  // only to end a hung run

// Whatever the test process ignores or blocks, the child starts with only
// the signals it is given ignored, nothing blocked, in a session of its own.
TEST(Process, StartsCleanInASessionOfItsOwn)
{
	std::optional<kiv_test::BlockedSignals> blocked(std::in_place, {SIGUSR1});
	auto saved_int = signal(SIGINT, SIG_IGN);
	auto saved_pipe = signal(SIGPIPE, SIG_IGN);

	kiv_test::Launch launch;
	launch.argv = {"/bin/sh", "-c", "echo ready; exec sleep 30"};
	launch.ignored = {SIGQUIT};
	kiv_test::Process child(launch);
	std::string out;
	bool ready = kiv_test::read_until(child.out(), out, Clock::now() + guard,
		[](const std::string &text) { return text == "ready\n"; });

	blocked.reset();
	signal(SIGINT, saved_int);
	signal(SIGPIPE, saved_pipe);
	ASSERT_TRUE(ready) << out;
	EXPECT_EQ(getsid(child.pid()), child.pid());
	EXPECT_EQ(kiv_test::status_mask(child.pid(), "SigBlk"), 0u);
	EXPECT_EQ(kiv_test::status_mask(child.pid(), "SigIgn"), kiv_test::signal_bit(SIGQUIT));
}

// Standard input, output and error reach the child as pipes, the log as a
// file, and everything the child wrote is read to its end.
TEST(Process, WiresEveryDescriptor)
{
	kiv_test::Launch launch;
	launch.argv = {"/bin/sh", "-c", "echo out; echo err >&2; echo log >&3; cat; exit 3"};
	launch.pipe_in = true;
	launch.log_fd = 3;
	kiv_test::Process child(launch);
	ASSERT_EQ(write(child.in(), "in\n", 3), 3);
	child.close_in();
	kiv_test::Finished run = kiv_test::finish(child, Clock::now() + guard);
	EXPECT_EQ(run.status, "exit 3");
	EXPECT_EQ(run.out, "out\nin\n");
	EXPECT_EQ(run.err, "err\n");
	EXPECT_EQ(run.log, "log\n");
}

// A child that logs more than a pipe holds goes on while the test reads
// nothing, and its log so far can be read while it runs.
TEST(Process, ALogNeverHoldsTheChildUp)
{
	kiv_test::Launch launch;
	launch.argv = {"/bin/sh", "-c",
		"head -c 1000000 /dev/zero >&3; echo logged; exec sleep 30"};
	launch.log_fd = 3;
	kiv_test::Process child(launch);
	std::string out;
	ASSERT_TRUE(kiv_test::read_line(child.out(), out, Clock::now() + guard));
	EXPECT_EQ(out, "logged\n");
	EXPECT_EQ(child.log(), std::string(1000000, '\0'));
}

// A given descriptor is used as it is: a memory file read back afterwards.
TEST(Process, WritesIntoAGivenDescriptor)
{
	kiv_test::Fd input = kiv_test::memory_file("from a file\n");
	kiv_test::Fd output = kiv_test::memory_file();
	kiv_test::Launch launch;
	launch.argv = {"/bin/cat"};
	launch.in = input.get();
	launch.out = output.get();
	kiv_test::Finished run = kiv_test::run(launch, Clock::now() + guard);
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(kiv_test::contents_of(output.get()), "from a file\n");
}

// A child that does not end by the deadline is reported so and killed; one
// killed by a signal says which; a program that cannot be run exits 127.
TEST(Process, ReportsHowTheChildEnded)
{
	kiv_test::Launch hangs;
	hangs.argv = {"/bin/sleep", "30"};
	kiv_test::Process child(hangs);
	auto start = Clock::now();
	kiv_test::Finished run = kiv_test::finish(child, Clock::now() + 200ms);
	EXPECT_EQ(run.status, "still running");
	EXPECT_LT(Clock::now() - start, 5s);
	EXPECT_FALSE(child.running());
	EXPECT_NE(kill(child.pid(), 0), 0) << "the child was left running";

	kiv_test::Launch killed;
	killed.argv = {"/bin/sh", "-c", "kill -TERM $$"};
	EXPECT_EQ(kiv_test::run(killed, Clock::now() + guard).status, "killed by Terminated");

	kiv_test::Launch missing;
	missing.argv = {"/nonexistent/program"};
	EXPECT_EQ(kiv_test::run(missing, Clock::now() + guard).status, "exit 127");
}

// read_until stops at what it waits for and leaves the rest unread.
TEST(Process, ReadsUntilAndNoFurther)
{
	kiv_test::Launch launch;
	launch.argv = {"/bin/sh", "-c", "printf 'first\\nsecond\\n'"};
	kiv_test::Process child(launch);
	std::string text;
	EXPECT_TRUE(kiv_test::read_until(child.out(), text, Clock::now() + guard,
		[](const std::string &t) { return t.ends_with("\n"); }));
	EXPECT_EQ(text, "first\n");
	std::string rest;
	EXPECT_TRUE(kiv_test::read_bytes(child.out(), rest, 7, Clock::now() + guard));
	EXPECT_EQ(rest, "second\n");
	EXPECT_FALSE(kiv_test::read_until(child.out(), rest, Clock::now() + guard,
		[](const std::string &t) { return t.size() > 7; }));
}

}  // namespace
