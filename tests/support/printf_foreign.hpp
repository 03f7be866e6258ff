// The conversions that C has and the format language lacks, each taking an
// argument in C: a call fails with -1 at such a word, so that no later
// conversion takes its argument.  glibc formats every row of this table, and
// differently; the rows of the rule that glibc cannot take are
// printf_edges_test's own.
#pragma once

#include "printf_call.hpp"

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <vector>

namespace kiv_test {

inline const std::vector<Expected> foreign_conversions = {
	{"%zu", KIV_WITH(size_t{5}), "", -1},
	{"%zu bytes in %s\n", KIV_WITH(size_t{5}, "file.txt"), "", -1},
	{"ab%jd|%s", KIV_WITH(intmax_t{1}, "x"), "ab", -1},
	{"%td%s", KIV_WITH(ptrdiff_t{-1}, "x"), "", -1},
	{"%-5zx%s", KIV_WITH(size_t{255}, "x"), "", -1},
	{"ab%o", KIV_WITH(8u), "ab", -1},
	{"%o%s", KIV_WITH(8u, "x"), "", -1},
	{"%#lo%s", KIV_WITH(8UL, "x"), "", -1},
	{"%Lf", KIV_WITH(1.5L), "", -1},
	{"x%Lf%s", KIV_WITH(1.5L, "x"), "x", -1},
	{"%F%s", KIV_WITH(1.5, "x"), "", -1},
	{"%E%s", KIV_WITH(1.5, "x"), "", -1},
	{"%G%s", KIV_WITH(1.5, "x"), "", -1},
	{"%a%s", KIV_WITH(1.5, "x"), "", -1},
	{"%A%s", KIV_WITH(1.5, "x"), "", -1},
	{"%C%s", KIV_WITH(wint_t{65}, "x"), "", -1},
	{"%S%s", KIV_WITH(L"hi", "x"), "", -1},
	{"%Ld|%s", KIV_WITH(5LL, "x"), "", -1},
	{"%Ld|%d", KIV_WITH(5LL, 7), "", -1},
	{"x%Lu", KIV_WITH(5ULL), "x", -1},
	{"ab%-5Lx%s", KIV_WITH(255ULL, "x"), "ab", -1},
	{"%qd", KIV_WITH(5LL), "", -1},
	{"%qu%s", KIV_WITH(5ULL, "x"), "", -1},
	{"%Id|%d", KIV_WITH(5, 7), "", -1},
	{"%Id%s", KIV_WITH(5, "x"), "", -1},
	{"x%-I5d%s", KIV_WITH(5, "x"), "x", -1},
	{"%'I.3i%s", KIV_WITH(5, "x"), "", -1},
	{"%b", KIV_WITH(5u), "", -1},
	{"%b%s", KIV_WITH(5u, "x"), "", -1},
	{"ab%#B", KIV_WITH(5u), "ab", -1},
	{"%#B%s", KIV_WITH(5u, "x"), "", -1},
	{"%lb%s", KIV_WITH(5UL, "x"), "", -1},
};

}  // namespace kiv_test
