// Calls of kiv_printf for table rows: a row names its format and a plain
// function that makes the call with the row's arguments.
#pragma once

#include "alloc_fail.hpp"
#include "capture.hpp"
#include "libkiv.h"

#include <string>

namespace kiv_test {

using PrintfCall = int (*)(const char *format);

// The arguments as shown in a failure, then the call with them.  The format
// reaches kiv_printf as a variable, so the compiler does not hold the unusual
// formats of a table against the format attribute.
#define KIV_WITH(...) #__VA_ARGS__, [](const char *f) { return kiv_printf(f, __VA_ARGS__); }
#define KIV_NO_ARGUMENTS "none", kiv_test::without_arguments

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
inline int without_arguments(const char *format)
{
	return kiv_printf(format);
}
#pragma GCC diagnostic pop

struct Outcome {
	std::string bytes;   // everything the call wrote to descriptor 1
	int result;
	long live_blocks;    // blocks the call left allocated
	long allocations;
};

// Runs one call with descriptor 1 captured; the n-th allocation of the call
// fails when fail_at is n, none when it is 0.
inline Outcome run(PrintfCall call, const char *format, long fail_at = 0)
{
	Outcome out{};
	FdCapture capture;
	{
		AllocationFailure failure(fail_at);
		out.result = call(format);
		out.live_blocks = live_blocks();
		out.allocations = allocations();
	}
	out.bytes = capture.release();
	return out;
}

// The format as C source, for traces.
inline std::string quoted(const std::string &format)
{
	std::string q = "\"";
	for (char c : format)
		q += c == '\n' ? std::string("\\n") : std::string(1, c);
	return q + "\"";
}

}  // namespace kiv_test
