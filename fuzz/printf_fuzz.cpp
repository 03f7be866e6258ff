// kiv_printf on any format.  The format is cut into words by the library's own
// word_length; each call gets the words since the last call and one word that
// fetches arguments (or fails), with arguments of exactly the types that word
// fetches.  A width or precision from 1000 to 2^31 - 1 has its digits cut to three and
// star values are kept small, so that a legal huge field cannot pass for a
// hang; digits past the int range, which fail the call, stay.  Three
// digits already put a width on either side of every text the pipeline
// makes, at several times the pace of four: each byte of output is a write.
//
// A word that C reads as a conversion taking an argument and the language
// lacks ("%o", "%zu", "%Ld", "%Id", "%b") must fail the call.  A string with a precision
// is at times an array of exactly that many bytes without a terminator,
// which nothing may read past.
//
// Input: the format, a NUL, then the bytes the arguments are drawn from.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kiv_internal.h"

namespace {

constexpr size_t max_digits = 3;
constexpr int powers_of_ten[] = {1, 10, 100, 1000};

// Exact heap copies, so that a read past the terminator is caught.
std::unique_ptr<char[]> exact_copy(const char *text, size_t size)
{
	auto copy = std::make_unique<char[]>(size + 1);
	std::memcpy(copy.get(), text, size);
	return copy;
}

// Argument bytes, little-endian; zeros past the end.
class Values {
public:
	Values(const uint8_t *data, size_t size) : data_(data), size_(size) {}

	uint64_t take(int bytes)
	{
		uint64_t value = 0;
		for (int i = 0; i < bytes; i++, next_++)
			if (next_ < size_)
				value |= uint64_t{data_[next_]} << (8 * i);
		return value;
	}

private:
	const uint8_t *data_;
	size_t size_;
	size_t next_ = 0;
};

enum class Fetch { nothing, int32, int64, uint32, uint64, pointer, string };

// One word as the format language reads it, independently of the library.
struct Word {
	std::string text;         // the word, its large digit runs cut to max_digits
	size_t prefix = 0;        // bytes of the head in the original word
	std::string type;         // its length and conversion letters
	bool conversion = false;  // begins with "%" and is neither "%" nor "%%"
	int stars = 0;
	size_t digits_after_star[2] = {};
	bool star_in_width[2] = {};
	int precision = -1;       // a written precision, or -1 (none, or "*")
	int precision_star = -1;  // which star the precision takes, or -1
	Fetch fetch = Fetch::nothing;
	bool fails = false;         // no supported conversion letter, or C's: the call gives -1
	bool out_of_range = false;  // a width or precision past the int range: -1 too

	bool ends_call() const
	{
		return stars > 0 || fetch != Fetch::nothing || fails || out_of_range;
	}
};

bool is_flag(char c)
{
	return c != '\0' && std::strchr("#0- +'", c);
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// Copies an optional "*" and the digits after it, at most max_digits of them
// after a "*" or when they read as more than 999; the position past the whole
// field in w.  Digits past the int range stay whole: no call can honour them.
size_t copy_field(const std::string &w, size_t i, Word &word, bool width)
{
	bool star = w[i] == '*';
	if (star)
		word.text += w[i++];
	size_t start = i;
	while (is_digit(w[i]))
		i++;
	std::string digits = w.substr(start, i - start);
	long long value = std::strtoll(digits.c_str(), nullptr, 10);
	bool huge = !star && value > INT_MAX;
	bool small = !star && value <= powers_of_ten[max_digits] - 1;
	size_t kept = small || huge ? i - start : std::min(i - start, max_digits);
	word.text.append(w, start, kept);
	word.out_of_range = word.out_of_range || huge;
	if (!width && !star && !huge)
		word.precision = static_cast<int>(
			std::strtol(word.text.c_str() + word.text.size() - kept, nullptr, 10));
	if (!width && star)
		word.precision_star = word.stars;
	if (star) {
		word.digits_after_star[word.stars] = kept;
		word.star_in_width[word.stars] = width;
		word.stars++;
	}
	return i;
}

Fetch fetch_of(char letter, bool wide)
{
	if (letter == 'd' || letter == 'i' || letter == 'c')
		return wide ? Fetch::int64 : Fetch::int32;
	if (letter == 'u' || letter == 'x' || letter == 'X')
		return wide ? Fetch::uint64 : Fetch::uint32;
	if (letter == 'p')
		return Fetch::pointer;
	return letter == 's' ? Fetch::string : Fetch::nothing;
}

Word read_word(const std::string &w)
{
	Word word;
	if (w[0] != '%' || w == "%" || w == "%%") {
		word.text = w;
		return word;
	}
	word.conversion = true;
	size_t i = 1;
	while (is_flag(w[i]) || w[i] == 'I')
		i++;
	// glibc's flag I, which the language lacks: the type begins there.
	size_t c_flag = w.find('I');
	bool lacking_flag = c_flag < i;
	word.text = w.substr(0, i);
	i = copy_field(w, i, word, true);
	if (w[i] == '.') {
		word.text += '.';
		i = copy_field(w, i + 1, word, false);
	}
	word.prefix = lacking_flag ? c_flag : i;
	while (w[i] == 'h' || w[i] == 'l')
		i++;
	char letter = w[i] != '\0' && std::strchr("diuxXcspefgn%oFEGaACSbB", w[i]) ? w[i++] : '\0';
	bool c_length = letter == '\0' && w[i] != '\0' && w[i + 1] != '\0'
		&& std::strchr("jztLq", w[i]) && std::strchr("diouxXcspnaAeEfFgGCSbB", w[i + 1]);
	if (c_length)
		i += 2;
#ifndef KIV_REPLAY
	if (i != w.size())
		abort();  // word_length took more or less than one word
#endif
	word.type = w.substr(word.prefix);
	word.text = lacking_flag ? w : word.text + word.type;
	word.fetch = fetch_of(letter, word.type.find('l') != std::string::npos);
	word.fails = lacking_flag || c_length || (letter != '%' && word.fetch == Fetch::nothing);
	if (lacking_flag || c_length)
		word.fetch = Fetch::nothing;
	return word;
}

#ifdef KIV_REPLAY
// printf_replay.cpp: the result after the bytes of each call, the checks off.
void replay_result(int result);
#endif

// specifier must cut the word where the format language does.
void check_specifier(const std::string &w, const Word &word)
{
#ifdef KIV_REPLAY
	return;
#endif
	auto s = exact_copy(w.c_str(), w.size());
	char *type = specifier(s.get());
	if (!word.conversion) {
		if (type || std::strcmp(s.get(), w == "%%" ? "%" : w.c_str()) != 0)
			abort();
		return;
	}
	if (!type || word.type != type || w.compare(0, word.prefix, s.get()) != 0
		|| std::strlen(s.get()) != word.prefix)
		abort();
	free(type);
}

// With k digits written after the "*", less than 10^(3 - k) in magnitude;
// INT_MIN (a width that makes the call fail) only where no digit follows.
int star_value(Values &values, size_t digits_after)
{
	auto raw = static_cast<int16_t>(values.take(2));
	if (raw == INT16_MIN && digits_after == 0)
		return INT_MIN;
	return raw % powers_of_ten[max_digits - digits_after];
}

// The precision of the word as the call gives it: written, or from its "*";
// -1 when digits follow the "*" (its number and the digits make the
// precision) or there is none.
int precision_of(const Word &word, const int *star)
{
	if (word.precision_star < 0)
		return word.precision;
	return word.digits_after_star[word.precision_star] ? -1 : star[word.precision_star];
}

// An array of size bytes, none of them NUL, and no terminator.
std::unique_ptr<char[]> unterminated(Values &values, size_t size)
{
	auto array = std::make_unique<char[]>(size);
	for (size_t k = 0; k < size; k++)
		array[k] = static_cast<char>('!' + values.take(1) % 94);
	return array;
}

const char *string_argument(uint64_t choice, const char *format)
{
	const char *const strings[] = {nullptr, "", "hello, world", format};
	return strings[choice % 4];
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename... Value>
int call(const char *format, const int *star, int stars, Value... value)
{
	if (stars == 0)
		return kiv_printf(format, value...);
	if (stars == 1)
		return kiv_printf(format, star[0], value...);
	return kiv_printf(format, star[0], star[1], value...);
}
#pragma GCC diagnostic pop

// The words since the last call, and what they must write at the least.
class Call {
public:
	void add(const Word &word)
	{
		format_ += word.text;
		if (!word.conversion)
			least_ += word.text[0] == '%' ? 1 : static_cast<int>(word.text.size());
		exact_ = exact_ && !word.conversion;
	}

	// Calls kiv_printf with the arguments that last, the last word added,
	// fetches, and checks the result.
	void make(const Word &last, Values &values, const char *whole_format)
	{
		int star[2] = {};
		bool fails = last.fails || last.out_of_range;
		for (int k = 0; k < last.stars; k++) {
			star[k] = star_value(values, last.digits_after_star[k]);
			fails = fails || (star[k] == INT_MIN && last.star_in_width[k]);
		}
		auto format = exact_copy(format_.c_str(), format_.size());
		int result = with_value(format.get(), last, star, values, whole_format);
#ifdef KIV_REPLAY
		replay_result(result);
		*this = Call();
		return;
#endif
		bool right = result == least_ || (result > least_ && !exact_);
		if (fails ? result != -1 : !right)
			abort();
		*this = Call();
	}

	bool empty() const
	{
		return format_.empty();
	}

private:
	static int with_value(const char *f, const Word &last, const int *star, Values &values,
		const char *whole_format)
	{
		uint64_t v = last.fetch == Fetch::nothing ? 0 : values.take(8);
		switch (last.fetch) {
		case Fetch::nothing:
			return call(f, star, last.stars);
		case Fetch::int32:
			return call(f, star, last.stars, static_cast<int>(v));
		case Fetch::int64:
			return call(f, star, last.stars, static_cast<long>(v));
		case Fetch::uint32:
			return call(f, star, last.stars, static_cast<unsigned>(v));
		case Fetch::uint64:
			return call(f, star, last.stars, static_cast<unsigned long>(v));
		case Fetch::pointer:
			return call(f, star, last.stars,
				reinterpret_cast<void *>(static_cast<uintptr_t>(v)));
		case Fetch::string:
			if (int n = precision_of(last, star); n >= 0 && v % 5 == 4) {
				auto array = unterminated(values, static_cast<size_t>(n));
				return call(f, star, last.stars,
					static_cast<const char *>(array.get()));
			}
			return call(f, star, last.stars, string_argument(v, whole_format));
		}
		abort();
	}

	std::string format_;
	int least_ = 0;
	bool exact_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
#ifdef KIV_REPLAY
	return 0;
#endif
	int null = open("/dev/null", O_WRONLY);
	if (null < 0 || dup2(null, 1) < 0)
		abort();
	close(null);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const void *nul = std::memchr(data, 0, size);
	size_t format_size =
		nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
	size_t skip = std::min(format_size + 1, size);
	auto format = exact_copy(reinterpret_cast<const char *>(data), format_size);
	Values values(data + skip, size - skip);
	Call pending;
	Word last;

	for (const char *cursor = format.get(); *cursor;) {
		int length = word_length(cursor);
		if (length <= 0 || static_cast<size_t>(length) > std::strlen(cursor))
			abort();
		std::string text(cursor, static_cast<size_t>(length));
		cursor += length;
		last = read_word(text);
		check_specifier(text, last);
		pending.add(last);
		if (last.ends_call())
			pending.make(last, values, format.get());
	}
	if (!pending.empty())
		pending.make(last, values, format.get());
	return 0;
}
