// Calls of kiv_printf for table rows: a row names its format and a plain
// function that makes the call with the row's arguments, through whichever
// routine it is given: kiv_printf, or C's snprintf as the reference.
#pragma once

#include "alloc_fail.hpp"
#include "capture.hpp"
#include "libkiv.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kiv_test {

// The routine a row's call goes through.
enum class Routine {
	kiv_printf,
	c_snprintf,  // glibc's snprintf, its output kept in memory_output
};

// What the last call of a routine writing to memory made, for Outcome.bytes.
inline std::string memory_output;

using PrintfCall = int (*)(Routine routine, const char *format);

// The formats reach the routines as variables, so the compiler does not hold
// the unusual formats of a table against the format attribute.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args> int call(Routine routine, const char *format, Args... args)
{
	memory_output.clear();
	switch (routine) {
	case Routine::kiv_printf:
		return kiv_printf(format, args...);
	case Routine::c_snprintf: {
		char buffer[256];
		int n = std::snprintf(buffer, sizeof buffer, format, args...);
		if (n >= static_cast<int>(sizeof buffer)) {
			memory_output.resize(static_cast<size_t>(n) + 1);
			std::snprintf(memory_output.data(), memory_output.size(), format, args...);
			memory_output.pop_back();
		} else if (n >= 0) {
			memory_output.assign(buffer, static_cast<size_t>(n));
		}
		return n;
	}
	}
	return -2;
}
#pragma GCC diagnostic pop

// The arguments as shown in a failure, then the call with them.
// clang-format off
#define KIV_WITH(...) #__VA_ARGS__, [](kiv_test::Routine routine, const char *f) { \
	return kiv_test::call(routine, f, __VA_ARGS__); }
#define KIV_NO_ARGUMENTS "none", [](kiv_test::Routine routine, const char *f) { \
	return kiv_test::call(routine, f); }
// clang-format on

struct Outcome {
	std::string bytes;  // everything the call wrote to descriptor 1 or memory
	int result;
	long live_blocks;  // blocks the call left allocated
	long allocations;
};

// Runs one call with descriptor 1 captured; the n-th allocation of the call
// fails when fail_at is n, none when it is 0.
inline Outcome run(PrintfCall call, const char *format, long fail_at = 0,
	Routine routine = Routine::kiv_printf)
{
	Outcome out{};
	FdCapture capture;
	{
		AllocationFailure failure(fail_at);
		out.result = call(routine, format);
		out.live_blocks = live_blocks();
		out.allocations = allocations();
	}
	out.bytes = capture.release() + memory_output;
	return out;
}

// A heap copy of text with a spare NUL behind its terminator: the text of a
// c conversion is two bytes even for the NUL character, a text of length 0.
inline char *heap_copy(const std::string &text)
{
	auto *block = static_cast<char *>(std::calloc(text.size() + 2, 1));
	if (block)
		text.copy(block, text.size());
	return block;
}

// The format as C source, for traces.
inline std::string quoted(const std::string &format)
{
	std::string q = "\"";
	for (char c : format)
		q += c == '\n'      ? std::string("\\n")
			: c == '\0' ? std::string("\\0")
				    : std::string(1, c);
	return q + "\"";
}

}  // namespace kiv_test
