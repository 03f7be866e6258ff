// kiv_printf when memory runs out or a write fails: -1 at once, nothing left
// allocated; nothing of the word in progress written when memory runs out,
// its bytes before the failing one when a write fails.
#include "kiv_internal.h"
#include "printf_call.hpp"
#include "proc.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kiv_test::Outcome;
using kiv_test::PrintfCall;
using kiv_test::quoted;
using kiv_test::Routine;
using kiv_test::run;
using kiv_test::run_on;
using kiv_test::shown_call;
using namespace std::string_literals;

struct Row {
	const char *format;
	const char *arguments;
	PrintfCall call;
};

void *const pointer_255 = reinterpret_cast<void *>(std::uintptr_t{255});
void *const null_pointer = nullptr;
const char *const null_string = nullptr;
const char forty[] = "forty bytes of text, four times over ...";
static_assert(sizeof forty == 41);

// Between them the formats pass through every stage of the engine; the last
// makes the block of kiv_asprintf grow twice.
const std::vector<Row> formats = {
	{"ab%%cd%5%|%-3%|%", KIV_NO_ARGUMENTS},
	{"x%*.*dy%*s|%.*d", KIV_WITH(6, 3, -7, -4, "ab", 2, 5)},
	{"%c|%5c|%-3c|%05c|%.0c", KIV_WITH(0, 'A', 0, 0, '0')},
	{"%s %.2s %-6s|%5.3s|%05s", KIV_WITH("hello", "hello", null_string, "hello", "a-b")},
	{"%p %#08p %.0p %8p", KIV_WITH(pointer_255, pointer_255, null_pointer, pointer_255)},
	{"%#08x %#X %#.3x %x %lX %#05x", KIV_WITH(255, 255, 255, 0, ~0UL, 31)},
	{"%+05d % d % -5d %+.0d %-+5d", KIV_WITH(7, 7, 0, 0, 7)},
	{"% 05d|% #06x|% .0d|% u|% 01d", KIV_WITH(7, 255, 0, 7U, 0)},
	{"%lu %ld %hhd %'d %i", KIV_WITH(~0UL, -9L, 300, 1234567, -2147483647 - 1)},
	{"%-5.3ld|%010.3d|%.12d|%5.0d", KIV_WITH(-7L, -7, -2147483647 - 1, 0)},
	{"%05.*d|%.*s|%*d", KIV_WITH(-1, 7, -1, "hello", 0, 7)},
	{"%s|%s|%s|%s", KIV_WITH(forty, forty, forty, forty)},
};

// Ends of the words of a format, as the driver cuts them.
std::vector<size_t> word_ends(const char *format)
{
	std::vector<size_t> ends;
	size_t end = 0;
	while (int n = word_length(format + end))
		ends.push_back(end += static_cast<size_t>(n));
	return ends;
}

// Failing the 1st, 2nd, ... allocation of a call in turn: each failure gives
// -1, leaves exactly the bytes of the words before the failing one, and
// nothing allocated.  The words before are found by running the format cut
// after each word: its allocations are those of the whole call up to there.
TEST(KivPrintfAllocation, FailsCleanlyAtEveryAllocation)
{
	for (const Row &row : formats) {
		SCOPED_TRACE(shown_call("kiv_printf", quoted(row.format), row.arguments));
		const std::string format = row.format;
		std::vector<Outcome> prefixes;  // after 0, 1, 2, ... words
		prefixes.push_back({"", 0, 0, 0});
		for (size_t end : word_ends(row.format))
			prefixes.push_back(run(row.call, format.substr(0, end).c_str()));
		const Outcome &whole = prefixes.back();
		ASSERT_GT(whole.result, 0);
		ASSERT_EQ(whole.live_blocks, 0);

		size_t word = 1;
		for (long n = 1; n <= whole.allocations; n++) {
			SCOPED_TRACE("allocation " + std::to_string(n) + " of "
				+ std::to_string(whole.allocations) + " failed");
			const Outcome failed = run(row.call, row.format, n);
			while (prefixes[word].allocations < n)
				word++;
			EXPECT_EQ(failed.result, -1);
			EXPECT_EQ(failed.bytes, prefixes[word - 1].bytes);
			EXPECT_EQ(failed.live_blocks, 0);
		}
		// Room for one allocation more than the call makes: it succeeds.
		const Outcome spared = run(row.call, row.format, whole.allocations + 1);
		EXPECT_EQ(spared.result, whole.result);
		EXPECT_EQ(spared.bytes, whole.bytes);
	}
}

// The same for kiv_asprintf, whose output block is one allocation more (or
// several, as it grows): every failure gives -1, no string and nothing
// allocated; with every allocation granted, the bytes of kiv_printf.
TEST(KivAsprintfAllocation, FailsCleanlyAtEveryAllocation)
{
	for (const Row &row : formats) {
		SCOPED_TRACE(shown_call("kiv_asprintf", quoted(row.format), row.arguments));
		const Outcome printed = run(row.call, row.format);
		const Outcome whole = run(row.call, row.format, 0, Routine::kiv_asprintf);
		ASSERT_EQ(whole.bytes, printed.bytes);
		ASSERT_EQ(whole.result, printed.result);
		ASSERT_GT(whole.allocations, printed.allocations);
		for (long n = 1; n <= whole.allocations; n++) {
			SCOPED_TRACE("allocation " + std::to_string(n) + " of "
				+ std::to_string(whole.allocations) + " failed");
			const Outcome failed = run(row.call, row.format, n, Routine::kiv_asprintf);
			EXPECT_EQ(failed.result, -1);
			EXPECT_EQ(failed.bytes, "");
			EXPECT_EQ(failed.live_blocks, 0);
		}
		const Outcome spared =
			run(row.call, row.format, whole.allocations + 1, Routine::kiv_asprintf);
		EXPECT_EQ(spared.result, whole.result);
		EXPECT_EQ(spared.bytes, whole.bytes);
	}
}

// The client's trace format takes eight blocks: a copy of each of its four
// words, the two types and the two texts, each released by the end of the
// call.
TEST(KivPrintfAllocation, MakesOneBlockPerHandOver)
{
	const Row row = {"%c %i ", KIV_WITH(72, 72)};
	const Outcome out = run(row.call, row.format);
	EXPECT_EQ(out.bytes, "H 72 ");
	EXPECT_EQ(out.allocations, 8);
	EXPECT_EQ(out.live_blocks, 0);
}

// The same call in order, as the benchmarks record its skeleton: each word
// copied; a conversion's type, then its text; the word released once the
// text is made; the type, then the text, once written.
TEST(KivPrintfAllocation, HandsOverInTheOrderOfTheDesign)
{
	using Event = kiv_test::AllocationEvent;
	auto a = [](long size) { return Event{Event::allocation, size}; };
	auto r = [](long index) { return Event{Event::release, index}; };
	const std::vector<Event> expected = {
		a(3), a(2), a(2), r(0), r(1), r(2),   // "%c": "%c", "c", "H"
		a(2), r(6),                           // " "
		a(3), a(2), a(3), r(8), r(9), r(10),  // "%i": "%i", "i", "72"
		a(2), r(14),                          // " "
	};
	std::vector<Event> events;
	kiv_test::captured([&] {
		kiv_test::AllocationLog log;
		kiv_printf("%c %i ", 72, 72);
		events = log.events();
	});
	ASSERT_EQ(events.size(), expected.size());
	for (size_t i = 0; i < events.size(); i++) {
		SCOPED_TRACE("event " + std::to_string(i));
		EXPECT_EQ(events[i].kind, expected[i].kind);
		EXPECT_EQ(events[i].value, expected[i].value);
	}
}

// A write that fails ends the call at once: it allocates no more than the
// words up to the first one written.
void expect_write_failure(int fd)
{
	const std::vector<Row> rows = {
		{"abc%d", KIV_WITH(5)},
		{"%5d|%s", KIV_WITH(7, "x")},
		{"%c%c", KIV_WITH(0, 'A')},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(shown_call("kiv_printf", quoted(row.format), row.arguments));
		const std::string first_word(row.format,
			static_cast<size_t>(word_length(row.format)));
		const Outcome first = run(row.call, first_word.c_str());
		const Outcome failed = run_on(fd, row.call, row.format);
		EXPECT_EQ(failed.result, -1);
		EXPECT_EQ(failed.live_blocks, 0);
		EXPECT_EQ(failed.allocations, first.allocations);
	}
}

TEST(KivPrintfWrite, FailsOnAClosedDescriptor)
{
	expect_write_failure(-1);
}

TEST(KivPrintfWrite, FailsOnAPipeWithoutReader)
{
	struct sigaction ignore {
	}, saved{};
	ignore.sa_handler = SIG_IGN;
	sigemptyset(&ignore.sa_mask);
	ASSERT_EQ(sigaction(SIGPIPE, &ignore, &saved), 0);
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	close(fds[0]);
	expect_write_failure(fds[1]);
	close(fds[1]);
	sigaction(SIGPIPE, &saved, nullptr);
}

TEST(KivPrintfWrite, FailsOnAFullDevice)
{
	int full = open("/dev/full", O_WRONLY);
	if (full < 0)
		GTEST_SKIP() << "no /dev/full";
	expect_write_failure(full);
	close(full);
}

// Every write to descriptor 1 from the failing_write-th of a call on fails
// with EIO; none while it is 0 (the program links with --wrap=write).
long failing_write = 0;
long writes_made = 0;

}  // namespace

extern "C" ssize_t __real_write(int fd, const void *buffer, size_t n);
extern "C" ssize_t __wrap_write(int fd, const void *buffer, size_t n)
{
	if (fd == 1 && failing_write > 0 && ++writes_made >= failing_write) {
		errno = EIO;
		return -1;
	}
	return __real_write(fd, buffer, n);
}

namespace {

// A write that fails inside a word ends the call at once with -1: one
// write(2) a byte, so the bytes before the one that failed are out, those of
// the word's rest and of the words after it are not, and nothing stays
// allocated.
TEST(KivPrintfWrite, StopsAtTheByteThatCannotBeWritten)
{
	struct Cut {
		const char *format;
		const char *arguments;
		PrintfCall call;
		long failing;        // the write that fails, counted from 1
		std::string before;  // what is out then
	};
	const std::vector<Cut> cuts = {
		{"ab%5d", KIV_WITH(5), 4, "ab "},                     // inside a conversion's field
		{"ab%5d", KIV_WITH(5), 3, "ab"},                      // at a word's first byte
		{"abc%d", KIV_WITH(5), 2, "a"},                       // inside a literal word
		{"%5d|%s", KIV_WITH(7, "xyz"), 8, "    7|x"},         // inside the last word
		{"%c%c", KIV_WITH(0, 'A'), 2, "\0"s},                 // after the NUL character
		{"%s", KIV_WITH(forty), 37, std::string(forty, 36)},  // past passes of bytes
	};
	for (const Cut &cut : cuts) {
		SCOPED_TRACE(shown_call("kiv_printf", quoted(cut.format), cut.arguments)
			+ ", write " + std::to_string(cut.failing) + " failing");
		writes_made = 0;
		failing_write = cut.failing;
		const Outcome out = run(cut.call, cut.format);
		failing_write = 0;
		EXPECT_EQ(out.result, -1);
		EXPECT_EQ(out.bytes, cut.before);
		EXPECT_EQ(writes_made, cut.failing);
		EXPECT_EQ(out.live_blocks, 0);
	}
}

// The read end of a full pipe; the handler empties it.
int drain_fd = -1;
volatile sig_atomic_t drained = 0;

extern "C" void drain(int)
{
	int saved = errno;
	char buf[4096];
	while (read(drain_fd, buf, sizeof buf) > 0) {
	}
	drained = 1;
	errno = saved;
}

// A write blocked on a full pipe is interrupted by a signal whose handler
// makes room; without SA_RESTART it fails with EINTR, and the call writes
// the byte again instead of failing.
TEST(KivPrintfWrite, RetriesAnInterruptedWrite)
{
	const auto tid = static_cast<pid_t>(syscall(SYS_gettid));
	if (kiv_test::current_syscall(tid).empty())
		GTEST_SKIP() << "/proc/self/task/*/syscall cannot be read";
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	// Fill the pipe to the brim, then let writes block again.
	fcntl(fds[1], F_SETFL, O_NONBLOCK);
	while (write(fds[1], "f", 1) == 1) {
	}
	fcntl(fds[1], F_SETFL, 0);
	fcntl(fds[0], F_SETFL, O_NONBLOCK);
	drain_fd = fds[0];

	struct sigaction action {
	}, saved{};
	action.sa_handler = drain;
	sigemptyset(&action.sa_mask);
	action.sa_flags = 0;
	ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);

	pthread_t self = pthread_self();
	std::atomic<bool> done{false};
	std::thread interrupter([&] {
		// Wait until the call sits in write(2), blocked, then interrupt it.
		while (!done && kiv_test::current_syscall(tid) != std::to_string(SYS_write))
			std::this_thread::yield();
		if (!done)
			pthread_kill(self, SIGUSR1);
	});
	const Row row = {"ab %d", KIV_WITH(5)};
	const Outcome out = run_on(fds[1], row.call, row.format);
	done = true;
	interrupter.join();
	sigaction(SIGUSR1, &saved, nullptr);

	EXPECT_EQ(drained, 1);
	EXPECT_EQ(out.result, 4);
	EXPECT_EQ(out.live_blocks, 0);
	std::string bytes;
	char buf[64];
	for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
		bytes.append(buf, static_cast<size_t>(n));
	EXPECT_EQ(bytes, "ab 5");
	close(fds[0]);
	close(fds[1]);
}

}  // namespace
