// Byte sets of the format language, each built at compile time and tested in
// one step.  The NUL byte belongs to no set, so a scan stops at a terminator.
// Each set is named once; a larger set is made of the smaller ones.  The
// tables, here and in kiv_text.hpp, are constexpr but not inline: each object
// has its own, of internal linkage, so that no symbol of a program's own (a
// C++17 inline variable of the same name, which the linker would merge without
// a word) can stand in for one.
#pragma once

#include "../kiv_namespace.hpp"

namespace KIV_NAMESPACE {

class CharSet {
public:
	consteval CharSet(const char *members)
	{
		for (; *members; members++)
			add(*members);
	}

	// This set and one byte more.
	consteval CharSet with(char member) const
	{
		CharSet more = *this;
		more.add(member);
		return more;
	}

	// This set and the members of another.
	consteval CharSet operator|(const CharSet &other) const
	{
		CharSet both = *this;
		for (int byte = 1; byte < 256; byte++)
			both.members_[byte] = members_[byte] || other.members_[byte];
		return both;
	}

	constexpr bool operator()(char c) const { return members_[static_cast<unsigned char>(c)]; }

private:
	consteval void add(char member)
	{
		if (member != '\0')
			members_[static_cast<unsigned char>(member)] = true;
	}

	// One entry a byte, so that a test is one load.
	bool members_[256] = {};
};

// The byte that a precision writes over every "0" among the flag bytes of
// the head.  It stands where a flag byte stood, so the head still reads the
// same to anything that skips the flags.
constexpr char cancelled_zero = '/';

// The head of a conversion: "%", flag bytes, a width, "." and a precision,
// each width and precision digits or a "*".
constexpr CharSet flag_bytes("#0- +'");
constexpr CharSet digits("0123456789");
constexpr CharSet head_bytes = (flag_bytes | digits).with('.').with('*');
// What stands before a width: "%", the flag bytes (the "-" of a negative "*"
// among them) and the cancelled zeros.
constexpr CharSet before_width = flag_bytes.with('%').with(cancelled_zero);

// The conversion letters of the language.  d and i carry a sign; x and X
// take the prefix "0x" or "0X"; the texts of the number letters are digits,
// which a precision widens with zeros and to which the blank applies.  The
// text of a p can hold a sign too: the "+" in front of its "0x".
constexpr CharSet signed_letters("di");
constexpr CharSet hex_letters("xX");
constexpr CharSet number_letters = signed_letters | hex_letters.with('u');
constexpr CharSet sign_letters = signed_letters.with('p');
constexpr CharSet argument_letters = number_letters | CharSet("csp");
constexpr CharSet supported_letters = argument_letters.with('%');

// What C has and the language lacks, each taking an argument: floating point,
// the count, octal, wide characters and C23's binary; the length letters j, z
// and t, and L and q, which glibc reads as ll for integers; glibc's flag I.
// A word that holds one fails, so that no later conversion takes its argument.
constexpr CharSet floating_letters("aAeEfFgG");
constexpr CharSet lacking_letters = floating_letters | CharSet("noCSbB");
constexpr CharSet c_lengths("jztLq");
constexpr CharSet c_flag_bytes = flag_bytes.with('I');
// What a head of C may hold after its "%".
constexpr CharSet c_head_bytes = head_bytes | c_flag_bytes;
// The letters that end a conversion word, and those with which C takes an
// argument.
constexpr CharSet conversion_letters = supported_letters | lacking_letters;
constexpr CharSet c_argument_letters = argument_letters | lacking_letters;

}  // namespace KIV_NAMESPACE
