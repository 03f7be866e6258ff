// Calls of kiv_printf for table rows: a row names its format and a plain
// function that makes the call with the row's arguments, through whichever
// routine it is given: a member of the kiv_printf family, or C's snprintf as
// the reference.
#pragma once

#include "alloc_fail.hpp"
#include "capture.hpp"
#include "libkiv.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kiv_test {

// The routine a row's call goes through.  The members writing to a descriptor
// write to descriptor 1; those writing to memory keep their output in
// memory_output.
enum class Routine {
	kiv_printf,
	kiv_vprintf,
	kiv_dprintf,
	kiv_vdprintf,
	kiv_asprintf,
	kiv_vasprintf,
	kiv_snprintf,
	kiv_vsnprintf,
	c_snprintf,  // glibc's snprintf
};

inline constexpr Routine family[] = {Routine::kiv_printf, Routine::kiv_vprintf,
	Routine::kiv_dprintf, Routine::kiv_vdprintf, Routine::kiv_asprintf, Routine::kiv_vasprintf,
	Routine::kiv_snprintf, Routine::kiv_vsnprintf};

inline const char *name(Routine routine)
{
	static const char *const names[] = {"kiv_printf", "kiv_vprintf", "kiv_dprintf",
		"kiv_vdprintf", "kiv_asprintf", "kiv_vasprintf", "kiv_snprintf", "kiv_vsnprintf",
		"snprintf"};
	return names[static_cast<int>(routine)];
}

// Whether a failed call of the routine leaves no output at all: kiv_asprintf
// gives no string, where the others keep what came before the failing word.
inline bool fails_without_output(Routine routine)
{
	return routine == Routine::kiv_asprintf || routine == Routine::kiv_vasprintf;
}

// What the last call of a routine writing to memory made, for Outcome.bytes.
inline std::string memory_output;

// Room for the output of every table row.
inline char memory_buffer[4096];

// The output of kiv_asprintf, checked against its contract and released.
// *strp held a block of the test before the call, which a failed call must
// have replaced by null.
inline int took_string(char *string, int length)
{
	if (length < 0) {
		if (string)
			ADD_FAILURE() << "a failed call left *strp set";
		return length;
	}
	if (!string || string == memory_buffer) {
		ADD_FAILURE() << "no string for a length of " << length;
		return length;
	}
	memory_output.assign(string, static_cast<size_t>(length));
	if (string[length] != '\0')
		ADD_FAILURE() << "no terminator behind the output";
	std::free(string);
	return length;
}

// The output kiv_snprintf left in memory_buffer: the whole of it, or on
// failure what it kept up to its terminator.
inline int took_buffer(int length)
{
	if (length >= static_cast<int>(sizeof memory_buffer))
		ADD_FAILURE() << "the output does not fit in the test's buffer";
	else if (length >= 0 && memory_buffer[length] != '\0')
		ADD_FAILURE() << "no terminator behind the output";
	else if (length >= 0)
		memory_output.assign(memory_buffer, static_cast<size_t>(length));
	else
		memory_output.assign(memory_buffer);
	return length;
}

// The v-members, called with a va_list of the arguments.
inline int with_vprintf(const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	int length = kiv_vprintf(format, ap);
	va_end(ap);
	return length;
}

inline int with_vdprintf(int fd, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	int length = kiv_vdprintf(fd, format, ap);
	va_end(ap);
	return length;
}

inline int with_vasprintf(char **strp, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	int length = kiv_vasprintf(strp, format, ap);
	va_end(ap);
	return length;
}

inline int with_vsnprintf(char *buffer, size_t n, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	int length = kiv_vsnprintf(buffer, n, format, ap);
	va_end(ap);
	return length;
}

using PrintfCall = int (*)(Routine routine, const char *format);

// The formats reach the routines as variables, so the compiler does not hold
// the unusual formats of a table against the format attribute.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args> int call(Routine routine, const char *format, Args... args)
{
	char *string = memory_buffer;
	int length;

	memory_output.clear();
	memory_buffer[0] = '\0';
	switch (routine) {
	case Routine::kiv_printf:
		return kiv_printf(format, args...);
	case Routine::kiv_vprintf:
		return with_vprintf(format, args...);
	case Routine::kiv_dprintf:
		return kiv_dprintf(1, format, args...);
	case Routine::kiv_vdprintf:
		return with_vdprintf(1, format, args...);
	case Routine::kiv_asprintf:
		length = kiv_asprintf(&string, format, args...);
		return took_string(string, length);
	case Routine::kiv_vasprintf:
		length = with_vasprintf(&string, format, args...);
		return took_string(string, length);
	case Routine::kiv_snprintf:
		return took_buffer(
			kiv_snprintf(memory_buffer, sizeof memory_buffer, format, args...));
	case Routine::kiv_vsnprintf:
		return took_buffer(
			with_vsnprintf(memory_buffer, sizeof memory_buffer, format, args...));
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

// Runs one call with descriptor 1 pointed at fd (closed when fd is -1); the
// n-th allocation of the call fails when fail_at is n, none when it is 0.
// The bytes are those the call kept in memory.
inline Outcome run_on(int fd, PrintfCall call, const char *format, long fail_at = 0,
	Routine routine = Routine::kiv_printf)
{
	Outcome out{};
	{
		Redirect redirect(1, fd);
		AllocationFailure failure(fail_at);
		out.result = call(routine, format);
		out.live_blocks = live_blocks();
		out.allocations = allocations();
	}
	out.bytes = memory_output;
	return out;
}

// The same with descriptor 1 captured: the bytes are everything the call
// wrote there or kept in memory.
inline Outcome run(PrintfCall call, const char *format, long fail_at = 0,
	Routine routine = Routine::kiv_printf)
{
	FdCapture capture;
	Outcome out = run_on(1, call, format, fail_at, routine);
	out.bytes = capture.release() + out.bytes;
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

// A whole call with the bytes and result it must give.
struct Expected {
	const char *format;
	const char *arguments;
	PrintfCall call;
	std::string bytes;
	int result;
};

// A call as C source, for traces: the function, then its arguments, each
// already written out.
template <typename... Arguments>
std::string shown_call(const std::string &function, const Arguments &...arguments)
{
	std::string text = function + "(";
	const char *separator = "";
	((text += separator, text += arguments, separator = ", "), ...);
	return text + ")";
}

inline std::string trace(const char *format, const char *arguments)
{
	return shown_call("", quoted(format), arguments);
}

// The call of a row through every member: the bytes and the result given,
// nothing left allocated.  A failed kiv_asprintf gives no bytes at all.
inline void expect_from_each_member(PrintfCall call, const char *format, const std::string &bytes,
	int result)
{
	for (Routine member : family) {
		SCOPED_TRACE(name(member));
		const Outcome out = run(call, format, 0, member);
		EXPECT_EQ(out.bytes, result < 0 && fails_without_output(member) ? "" : bytes);
		EXPECT_EQ(out.result, result);
		EXPECT_EQ(out.live_blocks, 0);
	}
}

inline void expect_written_out(const std::vector<Expected> &rows)
{
	for (const Expected &row : rows) {
		SCOPED_TRACE(trace(row.format, row.arguments));
		expect_from_each_member(row.call, row.format, row.bytes, row.result);
	}
}

}  // namespace kiv_test
