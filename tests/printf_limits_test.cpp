// kiv_printf at the edges of int, which counts every width, precision, field
// and result: past them a call gives -1 and writes nothing of the word, never
// a crash, a wrap-around or a silent drop.
//
// This program is linked with -Wl,--wrap=write: while a Counter lives, what
// the library writes to descriptor 1 is counted, never written, so an output
// of 2^31 bytes costs no system call.  Texts of 2^31 bytes are one small page
// of "a" mapped over and over, so they cost no memory either.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "libkiv.h"

// Huge fields that cannot be had must give null, not abort the program.
extern "C" const char *__asan_default_options()
{
	return "allocator_may_return_null=1";
}

extern "C" ssize_t __real_write(int fd, const void *buffer, size_t n);

namespace {

struct Counted {
	long bytes = 0;
	std::string first;  // the first 16 bytes
	char last = '\0';
};

Counted *counting = nullptr;

}  // namespace

extern "C" ssize_t __wrap_write(int fd, const void *buffer, size_t n)
{
	if (fd != 1 || !counting)
		return __real_write(fd, buffer, n);
	const char *bytes = static_cast<const char *>(buffer);
	for (size_t k = 0; k < n && counting->first.size() < 16; k++)
		counting->first += bytes[k];
	if (n > 0)
		counting->last = bytes[n - 1];
	counting->bytes += static_cast<long>(n);
	return static_cast<ssize_t>(n);
}

namespace {

// Counts descriptor 1 while it lives.
class Counter {
public:
	Counter() { counting = &counted_; }
	~Counter() { counting = nullptr; }
	Counter(const Counter &) = delete;
	Counter &operator=(const Counter &) = delete;
	const Counted &counted() const { return counted_; }

private:
	Counted counted_;
};

struct Result {
	int result;
	Counted out;
	int error;  // errno after the call
};

template <typename Call> Result counted(Call call)
{
	Counter counter;
	errno = 0;
	int result = call();
	int error = errno;
	return {result, counter.counted(), error};
}

// A text of length bytes of "a" and its terminator, read-only: one block of
// "a" in memory, mapped again at every block of the text.
class RepeatedText {
public:
	explicit RepeatedText(size_t length)
	{
		constexpr size_t block = size_t{1} << 20;
		size_ = (length / block + 1) * block;
		void *area = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
			MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		int fd = memfd_create("repeated_text", 0);
		bool ok = area != MAP_FAILED && fd >= 0 && ftruncate(fd, block) == 0;
		void *one = ok ? mmap(nullptr, block, PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
		ok = ok && one != MAP_FAILED;
		if (ok) {
			std::memset(one, 'a', block);
			munmap(one, block);
		}
		char *base = static_cast<char *>(area);
		size_t whole = length / block * block;
		for (size_t at = 0; ok && at < whole; at += block)
			ok = mmap(base + at, block, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0)
				!= MAP_FAILED;
		if (fd >= 0)
			close(fd);
		// The last block holds the rest of the text, then zeros.
		if (ok)
			std::memset(base + whole, 'a', length - whole);
		text_ = ok ? base : nullptr;
		if (!ok && area != MAP_FAILED)
			munmap(area, size_);
	}
	~RepeatedText()
	{
		if (text_)
			munmap(text_, size_);
	}
	RepeatedText(const RepeatedText &) = delete;
	RepeatedText &operator=(const RepeatedText &) = delete;

	const char *get() const { return text_; }

private:
	size_t size_;
	char *text_ = nullptr;
};

constexpr size_t two_to_31 = size_t{1} << 31;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-security"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-overflow"
#endif

struct Row {
	const char *format;
	int (*call)(const char *format);
	long bytes;  // what it writes before it fails
};

// -1 with errno EOVERFLOW, as C's printf gives when a count passes INT_MAX.
void expect_refused(const Row &row)
{
	SCOPED_TRACE(row.format);
	Result r = counted([&] { return row.call(row.format); });
	EXPECT_EQ(r.result, -1);
	EXPECT_EQ(r.out.bytes, row.bytes);
	EXPECT_EQ(r.error, EOVERFLOW);
}

// Digits that no int holds are refused as they are read, before any field
// is allocated: "%4294967301d" is no width 5.  A "*" of INT_MIN gives the
// digits 2147483648 after its "-".
TEST(KivPrintfLimits, WidthOrPrecisionPastIntFails)
{
	const Row rows[] = {
		{"%4294967301d", [](const char *f) { return kiv_printf(f, 7); }, 0},
		{"%2147483648d", [](const char *f) { return kiv_printf(f, 7); }, 0},
		{"ab%*d", [](const char *f) { return kiv_printf(f, INT_MIN, 7); }, 2},
		{"%*s", [](const char *f) { return kiv_printf(f, INT_MIN, "x"); }, 0},
		{"ab%99999999999x", [](const char *f) { return kiv_printf(f, 7u); }, 2},
		{"%.2147483648d", [](const char *f) { return kiv_printf(f, 7); }, 0},
		{"%.4294967296s", [](const char *f) { return kiv_printf(f, "abc"); }, 0},
		{"%5.99999999999999999999%", [](const char *f) { return kiv_printf(f); }, 0},
	};
	for (const Row &row : rows)
		expect_refused(row);
}

// A text that a precision, a sign or a blank would take to 2^31 bytes fails
// before anything of it is written, the blank in front of a left-justified
// field of 2^31 - 1 bytes included.
TEST(KivPrintfLimits, FieldPastIntMaxFails)
{
	const Row rows[] = {
		{"%.2147483647d", [](const char *f) { return kiv_printf(f, -1); }, 0},
		{"x%+.2147483647d", [](const char *f) { return kiv_printf(f, 1); }, 1},
		{"% -2147483647d", [](const char *f) { return kiv_printf(f, 1); }, 0},
	};
	for (const Row &row : rows)
		expect_refused(row);
}

// The count of a call goes up to 2^31 - 1, a field of that size written
// whole; the word that would pass it fails, unwritten.
TEST(KivPrintfLimits, RunningCountStopsAtIntMax)
{
	expect_refused({"x%2147483647d", [](const char *f) { return kiv_printf(f, 7); }, 1});

	Result r = counted([] { return kiv_printf("%2147483647dy", 7); });
	EXPECT_EQ(r.result, -1);
	EXPECT_EQ(r.error, EOVERFLOW);
	EXPECT_EQ(r.out.bytes, INT_MAX);
	EXPECT_EQ(r.out.first, std::string(16, ' '));
	EXPECT_EQ(r.out.last, '7');
}

// A string of 2^31 bytes has no length in int: "%s" fails; with a precision
// only that many bytes are read.
TEST(KivPrintfLimits, StringOfTwoToThe31BytesFails)
{
	RepeatedText huge(two_to_31);
	ASSERT_NE(huge.get(), nullptr);
	ASSERT_EQ(huge.get()[two_to_31], '\0');

	Result whole = counted([&] { return kiv_printf("ab%s", huge.get()); });
	EXPECT_EQ(whole.result, -1);
	EXPECT_EQ(whole.error, EOVERFLOW);
	EXPECT_EQ(whole.out.bytes, 2);
	Result cut = counted([&] { return kiv_printf("%.3s|%-5.1s|", huge.get(), huge.get()); });
	EXPECT_EQ(cut.result, 10);
	EXPECT_EQ(cut.out.first, "aaa|a    |");
}

// A literal run of 2^31 bytes cannot be counted either: -1, nothing written.
TEST(KivPrintfLimits, LiteralRunOfTwoToThe31BytesFails)
{
	RepeatedText huge(two_to_31);
	ASSERT_NE(huge.get(), nullptr);
	Result r = counted([&] { return kiv_printf(huge.get()); });
	EXPECT_EQ(r.result, -1);
	EXPECT_EQ(r.error, EOVERFLOW);
	EXPECT_EQ(r.out.bytes, 0);
}

#pragma GCC diagnostic pop

}  // namespace
