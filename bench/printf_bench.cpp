// What a kiv_printf call costs beside the floor of its design, one bare
// write(2) per byte, and beside a buffered routine; and what its conversion
// alone costs beside snprintf's.  Per format, all times per call:
//
//   kiv_printf/NAME      kiv_printf, descriptor 1 on /dev/null; and, timed in
//                        turn with it, the counters floor: the bytes it writes,
//                        one write(1, p, 1) each, and skeleton: the same writes
//                        and exactly the allocations and releases that the
//                        hand-overs between the stages force, at the same
//                        points, without any formatting: the floor of this
//                        design, recorded from a real call
//   snprintf_write/NAME  snprintf into a buffer, then one write of the result
//   kiv_snprintf/NAME    kiv_snprintf into a buffer; and, timed in turn with
//                        it, the counter snprintf: glibc's, the same call
//   conversion/NAME      for each conversion word, convert_with_flags and the
//                        release of its result and of its type; and, timed in
//                        turn with it, the counter snprintf: one snprintf of
//                        the conversions alone into a buffer
//
// A routine and its reference run in turn within one loop, so that both meet
// the same machine; the counter ratio is their quotient.  convert_with_flags
// takes over the head s of a word ("%", flags, width, precision) and reads its
// type, as put_next_word hands them over: a heap copy of the conversion word
// cut by specifier.  Those are made outside the timed region, a batch at a
// time.  The CPU column of the two benchmarks timed by hand counts everything
// their loop does.
//
// Each benchmark runs several times, the runs of all of them shuffled; the
// table after Google Benchmark's report, in markdown, takes the medians.
// Flags given on the command line override those defaults.
//
// This program is linked with the tests' allocation counters (malloc, calloc
// and free wrapped) and with write wrapped here, so that one call's
// allocations, releases and writes can be recorded in order; outside that
// recording the wrappers only count and pass the calls on.  The skeleton
// allocates through them as kiv_printf does; glibc's snprintf allocates
// nothing for these formats, so the kiv_snprintf and conversion ratios
// include a few instructions of counting for each allocation and release.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "alloc_fail.hpp"
#include "capture.hpp"
#include "kiv_internal.h"
#include "printf_cases.hpp"
#include "process.hpp"

extern "C" ssize_t __real_write(int fd, const void *buffer, size_t n);

// Every write to descriptor 1 is a mark in the allocation log that lives, if
// one does: the writes of a recorded call, among its allocations.
extern "C" ssize_t __wrap_write(int fd, const void *buffer, size_t n)
{
	if (fd == 1)
		kiv_test::note(static_cast<long>(n));
	return __real_write(fd, buffer, n);
}

namespace {

using kiv_bench::cell;
using kiv_bench::quoted;

// Conversion calls timed between two clock reads.  A batch spreads the
// reads' jitter; a small one keeps the blocks the conversions release in
// malloc's per-thread cache, as in a real call.  (A batch of 32 made the
// hexadecimal conversion a third slower.)
constexpr int batch_size = 8;

using Clock = std::chrono::steady_clock;

// What two clock reads in a row measure, a few tens of ns, taken from every
// interval timed.
double clock_cost;

double seconds(Clock::time_point start, Clock::time_point stop)
{
	return std::chrono::duration<double>(stop - start).count() - clock_cost;
}

void measure_clock_cost()
{
	std::vector<double> costs;
	for (int i = 0; i < 1001; i++) {
		auto start = Clock::now();
		costs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
	}
	std::nth_element(costs.begin(), costs.begin() + 500, costs.end());
	clock_cost = costs[500];
}

// The head s of a conversion word and its type, as specifier leaves them.
struct Cut {
	char *s;
	char *type;
};

struct Batch {
	std::vector<std::string> words;  // the conversion words of the format
	std::vector<Cut> cuts;           // batch_size calls' worth, in order
	char buffer[128];
	int failures;
};

// One format and its arguments, in every routine measured.
struct Case {
	const char *name;  // in the benchmarks' names
	const char *format;
	int (*print)();                          // kiv_printf
	int (*format_into)(char *, size_t);      // snprintf
	int (*kiv_format_into)(char *, size_t);  // kiv_snprintf
	double (*convert)(Batch *);              // convert_batch, seconds
	double (*format_conversions)(Batch *);   // snprintf_batch, seconds
};

// Times the conversions of batch_size calls, each call reading the arguments
// from the first.
double convert_batch(Batch *batch, ...)
{
	const size_t words = batch->words.size();
	va_list args;

	va_start(args, batch);
	auto start = Clock::now();
	for (size_t call = 0; call < batch->cuts.size(); call += words) {
		va_list ap;
		va_copy(ap, args);
		for (size_t w = 0; w < words; w++) {
			Cut cut = batch->cuts[call + w];
			int size = 0;
			char *text = convert_with_flags(cut.s, &ap, cut.type, &size);
			batch->failures += text == nullptr;
			free(text);
			free(cut.type);
		}
		va_end(ap);
	}
	auto stop = Clock::now();
	va_end(args);
	batch->cuts.clear();
	return seconds(start, stop);
}

// Times batch_size snprintf calls of format.
__attribute__((format(printf, 2, 3))) double snprintf_batch(Batch *batch, const char *format, ...)
{
	va_list args;

	va_start(args, format);
	auto start = Clock::now();
	for (int call = 0; call < batch_size; call++) {
		va_list ap;
		va_copy(ap, args);
		int n = vsnprintf(batch->buffer, sizeof batch->buffer, format, ap);
		benchmark::DoNotOptimize(n);
		benchmark::ClobberMemory();
		va_end(ap);
	}
	auto stop = Clock::now();
	va_end(args);
	return seconds(start, stop);
}

// The arguments once, so that every routine formats the same values; the
// conversions are the format without its literal text.
#define KIV_CASE(name, format, conversions, ...)                                                   \
	Case{name, format, [] { return kiv_printf(format, __VA_ARGS__); },                         \
		[](char *b, size_t n) { return snprintf(b, n, format, __VA_ARGS__); },             \
		[](char *b, size_t n) { return kiv_snprintf(b, n, format, __VA_ARGS__); },         \
		[](Batch *b) { return convert_batch(b, __VA_ARGS__); },                            \
		[](Batch *b) { return snprintf_batch(b, conversions, __VA_ARGS__); }},

const Case cases[] = {KIV_PRINTF_CASES(KIV_CASE)};

// What the design must do for one call, recorded from a real one: the heap
// blocks that the hand-overs force (the copy of each word, each type, each
// text that must be a new block because it grows), by size, each released
// where the call releases it, and the writes between them.
using Skeleton = std::vector<kiv_test::AllocationEvent>;

void *block(size_t size)
{
	void *p = std::malloc(size);
	benchmark::DoNotOptimize(p);
	return p;
}

// The skeleton again, without any formatting: blocks has room for a pointer
// an event, so that the replay allocates nothing of its own.
void skeleton_call(const Skeleton &skeleton, const std::string &bytes, std::vector<void *> &blocks)
{
	const char *out = bytes.data();

	for (size_t i = 0; i < skeleton.size(); i++) {
		const kiv_test::AllocationEvent &event = skeleton[i];
		if (event.kind == kiv_test::AllocationEvent::allocation)
			blocks[i] = block(static_cast<size_t>(event.value));
		else if (event.kind == kiv_test::AllocationEvent::release && event.value >= 0)
			std::free(blocks[static_cast<size_t>(event.value)]);
		else if (event.kind == kiv_test::AllocationEvent::mark)
			for (long k = 0; k < event.value; k++)
				benchmark::DoNotOptimize(write(1, out++, 1));
	}
}

// /dev/null, or the end of the run: descriptor 1 closed instead would time
// failing writes.
kiv_test::Fd null_device()
{
	kiv_test::Fd null(open("/dev/null", O_WRONLY | O_CLOEXEC));
	if (!null) {
		std::perror("printf_bench: /dev/null");
		std::exit(1);
	}
	return null;
}

// Descriptor 1 on /dev/null while the object lives.  Google Benchmark writes
// its report to std::cout between the runs of a benchmark function, never
// during one: each function holds one of these around its loop only.
class QuietStdout {
public:
	QuietStdout() : null_(null_device()), quiet_(1, null_.get()) {}

private:
	kiv_test::Fd null_;
	kiv_test::Redirect quiet_;
};

// One kiv_printf call of c: the bytes it writes, and its skeleton.
struct Recorded {
	std::string bytes;
	Skeleton skeleton;
};

Recorded recorded(const Case &c)
{
	Recorded call;
	int result = 0;

	call.bytes = kiv_test::captured([&] {
		kiv_test::AllocationLog log;
		result = c.print();
		call.skeleton = log.events();
	});
	if (result != static_cast<int>(call.bytes.size()))
		std::cerr << "printf_bench: kiv_printf(\"" << c.format << "\") returned " << result
			  << " for " << call.bytes.size() << " bytes\n";
	return call;
}

// The conversion words of format, cut as kiv_printf cuts them.
std::vector<std::string> conversion_words(const char *format)
{
	std::vector<std::string> words;

	for (char *word; (word = next_word(&format));) {
		std::string whole = word;
		char *type = specifier(word);
		if (type)
			words.push_back(whole);
		free(type);
		free(word);
	}
	return words;
}

void cut(Batch &batch)
{
	for (int call = 0; call < batch_size; call++)
		for (const std::string &word : batch.words) {
			char *s = kiv_strdup(word.c_str());
			batch.cuts.push_back({s, s ? specifier(s) : nullptr});
			batch.failures += !s || !batch.cuts.back().type;
		}
}

// Nanoseconds per iteration, from the seconds of all.
benchmark::Counter per_call(double total)
{
	return benchmark::Counter(total * 1e9, benchmark::Counter::kAvgIterations);
}

void bench_printf(benchmark::State &state, const Case *c, const Recorded *call)
{
	const std::string *bytes = &call->bytes;
	std::vector<void *> blocks(call->skeleton.size());
	double printing = 0, floor = 0, bones = 0;
	QuietStdout quiet;
	for (auto _ : state) {
		auto start = Clock::now();
		benchmark::DoNotOptimize(c->print());
		auto middle = Clock::now();
		for (const char &byte : *bytes)
			benchmark::DoNotOptimize(write(1, &byte, 1));
		auto late = Clock::now();
		skeleton_call(call->skeleton, *bytes, blocks);
		auto stop = Clock::now();
		printing += seconds(start, middle);
		floor += seconds(middle, late);
		bones += seconds(late, stop);
		state.SetIterationTime(seconds(start, middle));
	}
	state.counters["floor"] = per_call(floor);
	state.counters["ratio"] = printing / floor;
	state.counters["skeleton"] = per_call(bones);
	state.counters["skeleton_ratio"] = printing / bones;
}

void bench_buffered(benchmark::State &state, const Case *c)
{
	char buffer[128];
	QuietStdout quiet;
	for (auto _ : state) {
		int n = c->format_into(buffer, sizeof buffer);
		benchmark::DoNotOptimize(write(1, buffer, static_cast<size_t>(n)));
	}
}

// kiv_snprintf and glibc's snprintf of the same call, in turn.
void bench_kiv_snprintf(benchmark::State &state, const Case *c)
{
	char buffer[128];
	double kiv = 0, glibc = 0;
	for (auto _ : state) {
		auto start = Clock::now();
		benchmark::DoNotOptimize(c->kiv_format_into(buffer, sizeof buffer));
		benchmark::ClobberMemory();
		auto middle = Clock::now();
		benchmark::DoNotOptimize(c->format_into(buffer, sizeof buffer));
		benchmark::ClobberMemory();
		auto stop = Clock::now();
		kiv += seconds(start, middle);
		glibc += seconds(middle, stop);
		state.SetIterationTime(seconds(start, middle));
	}
	state.counters["snprintf"] = per_call(glibc);
	state.counters["ratio"] = kiv / glibc;
}

void bench_convert(benchmark::State &state, const Case *c)
{
	Batch batch{conversion_words(c->format), {}, {}, 0};
	double converted = 0, formatted = 0;
	for (auto _ : state) {
		cut(batch);
		if (batch.failures)
			break;
		double conversions = c->convert(&batch);
		formatted += c->format_conversions(&batch);
		converted += conversions;
		state.SetIterationTime(conversions / batch_size);
	}
	for (Cut left : batch.cuts) {
		free(left.s);
		free(left.type);
	}
	if (batch.failures)
		state.SkipWithError("out of memory or a conversion failed");
	state.counters["snprintf"] = per_call(formatted / batch_size);
	state.counters["ratio"] = converted / formatted;
}

// Google Benchmark's console report, in colour on a terminal only, each time
// and counter kept by benchmark name: the median's when the benchmark ran
// more than once.
class Collector : public benchmark::ConsoleReporter {
public:
	Collector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

	// Debian builds Google Benchmark without NDEBUG, so its report warns of
	// a debug library whatever the build of the code measured: say which.
	bool ReportContext(const Context &context) override
	{
		bool ok = ConsoleReporter::ReportContext(context);
		GetOutputStream() << "The code measured: built as " KIV_BUILD_TYPE "\n";
		return ok;
	}

	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &run : runs) {
			bool single = run.run_type == Run::RT_Iteration;
			bool median = !single && run.aggregate_name == "median";
			if (run.error_occurred || !(single || median))
				continue;
			auto &values = values_[run.run_name.function_name];
			values["time"] = run.GetAdjustedRealTime();
			for (const auto &[name, counter] : run.counters)
				values[name] = counter.value;
		}
		ConsoleReporter::ReportRuns(runs);
	}
	// The value, or a negative number when the benchmark did not run.
	double get(const std::string &routine, const Case &c, const std::string &value) const
	{
		auto found = values_.find(routine + "/" + c.name);
		if (found == values_.end() || !found->second.count(value))
			return -1;
		return found->second.at(value);
	}

private:
	std::map<std::string, std::map<std::string, double>> values_;
};

// kiv_snprintf beside glibc's snprintf.
void print_snprintf_table(const Collector &results)
{
	int near = 0;

	std::cout << "\n| format | kiv_snprintf | snprintf | kiv_snprintf / snprintf |\n"
		     "|---|--:|--:|--:|\n";
	for (const Case &c : cases) {
		double ratio = results.get("kiv_snprintf", c, "ratio");
		near += ratio >= 0 && ratio <= 1.5;
		std::cout << "| " << quoted(c.format) << " | "
			  << cell(results.get("kiv_snprintf", c, "time"), 0) << " | "
			  << cell(results.get("kiv_snprintf", c, "snprintf"), 0) << " | "
			  << cell(ratio, 2) << " |\n";
	}
	std::cout
		<< "\nkiv_snprintf and glibc's snprintf of the whole call into a buffer, timed in\n"
		   "turn.  kiv_snprintf within 1.5 times snprintf: "
		<< near << " of " << std::size(cases) << " formats.\n";
}

void print_table(const Collector &results, const std::vector<Recorded> &calls)
{
	int within = 0, near_skeleton = 0;

	std::cout << "\n| format | bytes | kiv_printf | floor | kiv_printf / floor | skeleton"
		     " | kiv_printf / skeleton"
		     " | snprintf + write | conversion | snprintf | conversion / snprintf |\n"
		     "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
	for (size_t i = 0; i < std::size(cases); i++) {
		const Case &c = cases[i];
		double floor_ratio = results.get("kiv_printf", c, "ratio");
		double skeleton_ratio = results.get("kiv_printf", c, "skeleton_ratio");
		within += floor_ratio >= 0 && floor_ratio <= 1.05;
		near_skeleton += skeleton_ratio >= 0 && skeleton_ratio <= 1.02;
		std::cout << "| " << quoted(c.format) << " | " << calls[i].bytes.size() << " | "
			  << cell(results.get("kiv_printf", c, "time"), 0) << " | "
			  << cell(results.get("kiv_printf", c, "floor"), 0) << " | "
			  << cell(floor_ratio, 2) << " | "
			  << cell(results.get("kiv_printf", c, "skeleton"), 0) << " | "
			  << cell(skeleton_ratio, 3) << " | "
			  << cell(results.get("snprintf_write", c, "time"), 0) << " | "
			  << cell(results.get("conversion", c, "time"), 0) << " | "
			  << cell(results.get("conversion", c, "snprintf"), 0) << " | "
			  << cell(results.get("conversion", c, "ratio"), 2) << " |\n";
	}
	std::cout << "\nNanoseconds per call, medians of the runs; each ratio is the median of\n"
		     "the runs' own.  floor: one bare write(2) per byte.  conversion:\n"
		     "convert_with_flags and the release of its result and type, for each\n"
		     "conversion word.  snprintf: the conversions alone into a buffer.\n"
		     "skeleton: the floor writes and the allocations the design forces.\n"
		     "kiv_printf within 1.05 times the floor: "
		  << within << " of " << std::size(cases)
		  << " formats; within 1.02 times the skeleton: " << near_skeleton << " of "
		  << std::size(cases) << ".\n";
	print_snprintf_table(results);
}

// Before the command line's flags, which override them.
char defaults[][48] = {
	"--benchmark_repetitions=7",
	"--benchmark_enable_random_interleaving=true",
	"--benchmark_display_aggregates_only=true",
	"--benchmark_min_time=0.05",
};

}  // namespace

int main(int argc, char **argv)
{
	std::vector<Recorded> calls;
	char expected[128];

	for (const Case &c : cases) {
		calls.push_back(recorded(c));
		int n = c.format_into(expected, sizeof expected);
		if (calls.back().bytes != std::string(expected, static_cast<size_t>(n)))
			std::cerr << "printf_bench: kiv_printf and snprintf disagree on "
				  << quoted(c.format) << "\n";
		n = c.kiv_format_into(expected, sizeof expected);
		if (calls.back().bytes != std::string(expected, static_cast<size_t>(n)))
			std::cerr << "printf_bench: kiv_printf and kiv_snprintf disagree on "
				  << quoted(c.format) << "\n";
	}
	for (size_t i = 0; i < std::size(cases); i++) {
		const Case *c = &cases[i];
		std::string name = c->name;
		benchmark::RegisterBenchmark(("kiv_printf/" + name).c_str(), bench_printf, c,
			&calls[i])
			->UseManualTime();
		benchmark::RegisterBenchmark(("snprintf_write/" + name).c_str(), bench_buffered, c);
		benchmark::RegisterBenchmark(("kiv_snprintf/" + name).c_str(), bench_kiv_snprintf,
			c)
			->UseManualTime();
		// Timed conversions are a small part of that loop's time.
		benchmark::RegisterBenchmark(("conversion/" + name).c_str(), bench_convert, c)
			->UseManualTime()
			->MinTime(0.01);
	}
	std::vector<char *> args(argv, argv + argc);
	args.insert(args.begin() + 1, std::begin(defaults), std::end(defaults));
	int count = static_cast<int>(args.size());
	benchmark::Initialize(&count, args.data());
	if (benchmark::ReportUnrecognizedArguments(count, args.data()))
		return 2;
	measure_clock_cost();
	Collector collector;
	benchmark::RunSpecifiedBenchmarks(&collector);
	benchmark::Shutdown();
	print_table(collector, calls);
	return 0;
}
