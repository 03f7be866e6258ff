// The instructions one kiv_printf call executes, counted with callgrind,
// beside those of glibc's snprintf of the same format and arguments.  For
// each format of printf_cases.hpp, per call:
//
//   kiv_printf      everything the call executes, descriptor 1 on /dev/null
//   forced          what of it malloc, free and the write(2) wrapper execute:
//                   the allocations and releases that the hand-over of heap
//                   strings forces, and the one write a byte
//   engine's own    the difference: cutting, converting, the stages, the
//                   driver and its loop around write
//   snprintf        glibc's whole snprintf into a buffer
//
// Counted instructions, unlike times, are the same on every machine that runs
// the same binaries.  Run without arguments, the program runs itself under
// valgrind --tool=callgrind, collecting only inside counted_calls, twice a
// routine and format with two numbers of calls; the difference of the two
// counts, divided by the difference of the numbers, is one call's, without
// what the first calls alone pay (lazy binding, malloc's first heap).
//
//   printf_instructions                       the table, in markdown
//   printf_instructions kiv|glibc CASE CALLS  the calls (under valgrind)
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libkiv.h"
#include "printf_cases.hpp"
#include "process.hpp"

namespace {

using kiv_bench::cell;
using kiv_bench::quoted;

struct Case {
	const char *format;
	int (*kiv)();
	int (*glibc)(char *buffer, size_t size);
};

#define KIV_COUNTED_CASE(name, format, conversions, ...)                                           \
	{format, [] { return kiv_printf(format, __VA_ARGS__); },                                   \
		[](char *b, size_t n) { return std::snprintf(b, n, format, __VA_ARGS__); }},

const Case cases[] = {KIV_PRINTF_CASES(KIV_COUNTED_CASE)};

constexpr long few_calls = 100;
constexpr long more_calls = 1100;

#define KIV_TEXT(x) KIV_TEXT_OF(x)
#define KIV_TEXT_OF(x) #x
#ifdef __clang__
#define compiler                                                                                   \
	"clang++ " KIV_TEXT(__clang_major__) "." KIV_TEXT(__clang_minor__) "." KIV_TEXT(           \
		__clang_patchlevel__)
#else
#define compiler "g++ " __VERSION__
#endif

}  // namespace

// Callgrind counts what runs inside this function alone (--toggle-collect),
// which has C linkage so that its name is plain.
extern "C" __attribute__((noinline)) void counted_calls(const Case *c, bool glibc, long calls)
{
	char buffer[128];

	for (long i = 0; i < calls; i++) {
		int n = glibc ? c->glibc(buffer, sizeof buffer) : c->kiv();
		__asm__ volatile("" : : "r"(n) : "memory");
	}
}

namespace {

// The functions whose instructions the design forces: every block of the
// hand-over is allocated and released, every byte is one write(2).
const char *const forced_functions[] = {"malloc", "free", "write"};

struct Count {
	long total = 0;   // everything collected
	long forced = 0;  // inside the forced functions and what they call
};

// Reads a callgrind output file (strings and positions not compressed): the
// total of the summary line, and the cost lines of each forced function's
// blocks, its own and those of the calls it makes, which sum to what it
// executes in all.
bool read_count(const std::string &path, Count *count)
{
	std::ifstream file(path);
	bool in_forced = false;
	bool summary = false;

	for (std::string line; std::getline(file, line);) {
		if (line.rfind("summary:", 0) == 0) {
			count->total = std::stol(line.substr(8));
			summary = true;
		} else if (line.rfind("fn=", 0) == 0) {
			in_forced = false;
			for (const char *name : forced_functions)
				in_forced = in_forced || line.substr(3) == name;
		} else if (in_forced && !line.empty()
			&& (std::isdigit(line[0]) || line[0] == '+' || line[0] == '-'
				|| line[0] == '*')) {
			std::istringstream fields(line);
			std::string position;
			long cost = 0;
			fields >> position >> cost;
			count->forced += cost;
		}
	}
	return summary;
}

std::string self_path()
{
	char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
	return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string in_path(const char *program)
{
	const char *path = std::getenv("PATH");
	std::istringstream dirs(path ? path : "/usr/bin:/bin");
	for (std::string dir; std::getline(dirs, dir, ':');) {
		std::string candidate = dir + "/" + program;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
	}
	return "";
}

// One run of calls of a routine on case index, under callgrind.
class Run {
public:
	Run(const std::string &valgrind, const std::string &dir, size_t index, bool glibc,
		long calls, int null)
	    : out_(dir + "/" + std::to_string(index) + (glibc ? "glibc" : "kiv")
		    + std::to_string(calls) + ".out")
	{
		kiv_test::Launch launch;
		launch.argv = {valgrind, "--tool=callgrind", "--toggle-collect=counted_calls",
			"--compress-strings=no", "--compress-pos=no",
			"--callgrind-out-file=" + out_, self_path(), glibc ? "glibc" : "kiv",
			std::to_string(index), std::to_string(calls)};
		launch.out = null;
		process_ = std::make_unique<kiv_test::Process>(launch);
	}

	// The count, or false with what valgrind said.
	bool finish(Count *count, std::string *said)
	{
		using namespace std::chrono_literals;
		kiv_test::Finished done =
			kiv_test::finish(*process_, kiv_test::Clock::now() + 300s);
		*said = done.status + ": " + done.err;
		bool read = done.status == "exit 0" && read_count(out_, count);
		std::remove(out_.c_str());
		return read;
	}

private:
	std::string out_;
	std::unique_ptr<kiv_test::Process> process_;
};

struct PerCall {
	double total, forced, own;
};

PerCall per_call(const Count &few, const Count &more)
{
	double calls = more_calls - few_calls;
	double total = static_cast<double>(more.total - few.total) / calls;
	double forced = static_cast<double>(more.forced - few.forced) / calls;
	return {total, forced, total - forced};
}

std::string valgrind_version(const std::string &valgrind)
{
	using namespace std::chrono_literals;
	kiv_test::Launch launch;
	launch.argv = {valgrind, "--version"};
	kiv_test::Finished done = kiv_test::run(launch, kiv_test::Clock::now() + 30s);
	std::string version = done.out;
	while (!version.empty() && version.back() == '\n')
		version.pop_back();
	return version;
}

int print_table(const std::string &valgrind)
{
	char dir[] = "/tmp/kiv_instructions_XXXXXX";
	kiv_test::Fd null(open("/dev/null", O_WRONLY | O_CLOEXEC));
	if (!mkdtemp(dir) || !null) {
		std::perror("printf_instructions");
		return 1;
	}
	std::cout << "\n| format | kiv_printf | malloc, free, write | engine's own | snprintf"
		     " | own / snprintf |\n|---|--:|--:|--:|--:|--:|\n";
	int within = 0;
	for (size_t i = 0; i < std::size(cases); i++) {
		// The four runs of a format side by side.
		Run kiv_few(valgrind, dir, i, false, few_calls, null.get());
		Run kiv_more(valgrind, dir, i, false, more_calls, null.get());
		Run glibc_few(valgrind, dir, i, true, few_calls, null.get());
		Run glibc_more(valgrind, dir, i, true, more_calls, null.get());
		Count counts[4];
		std::string said;
		if (!kiv_few.finish(&counts[0], &said) || !kiv_more.finish(&counts[1], &said)
			|| !glibc_few.finish(&counts[2], &said)
			|| !glibc_more.finish(&counts[3], &said)) {
			std::cerr << "printf_instructions: callgrind did not count: " << said
				  << "\n";
			rmdir(dir);
			return 1;
		}
		PerCall kiv = per_call(counts[0], counts[1]);
		PerCall glibc = per_call(counts[2], counts[3]);
		double ratio = kiv.own / glibc.total;
		within += ratio <= 1.0;
		std::cout << "| " << quoted(cases[i].format) << " | " << cell(kiv.total, 0) << " | "
			  << cell(kiv.forced, 0) << " | " << cell(kiv.own, 0) << " | "
			  << cell(glibc.total, 0) << " | " << cell(ratio, 2) << " |\n";
	}
	rmdir(dir);
	std::cout << "\nInstructions per call, counted with callgrind ("
		  << valgrind_version(valgrind) << "): the difference of\n"
		  << more_calls << " calls and " << few_calls
		  << ".  malloc, free, write: what the allocations, the releases and the\n"
		     "write(2) wrapper execute; engine's own: the rest.  Built by " compiler
		     ", glibc "
		  << gnu_get_libc_version()
		  << ".\nThe engine's own at most glibc's whole snprintf: " << within << " of "
		  << std::size(cases) << " formats.\n";
	return 0;
}

}  // namespace

int main(int argc, char **argv)
{
	if (argc == 4) {
		size_t index = std::strtoul(argv[2], nullptr, 10);
		if (index >= std::size(cases))
			return 2;
		counted_calls(&cases[index], std::strcmp(argv[1], "glibc") == 0,
			std::strtol(argv[3], nullptr, 10));
		return 0;
	}
	if (argc != 1) {
		std::cerr << "usage: printf_instructions [kiv|glibc CASE CALLS]\n";
		return 2;
	}
	std::string valgrind = in_path("valgrind");
	if (valgrind.empty()) {
		std::cout << "\nprintf_instructions: no valgrind here, so no table of instructions;"
			     " Debian's package\nvalgrind has it (apt-get install valgrind).\n";
		return 0;
	}
	return print_table(valgrind);
}
