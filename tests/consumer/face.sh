#!/usr/bin/env bash
# The library's face as installed: the headers declare none of the names of
# the engine's stages and helpers (those that libkiv/srcs/kiv_internal.h
# declares), and the archive defines no C symbol outside the prefix kiv_,
# no data symbol a program could meet (every table of the engine is internal
# to its object) and no C++ symbol outside the namespace of its C++ inside
# (libkiv/srcs/kiv_namespace.hpp).
#
#   face.sh CC ARCHIVE HEADER_DIR
#
# HEADER_DIR is the directory of the installed libkiv.h and kiv_printf.h.  A C
# symbol is one that the C++ compiler did not mangle: every mangled name of
# the Itanium C++ ABI (g++ and clang++) begins with _Z, which no C program
# can name, since identifiers that begin with an underscore and a capital
# letter belong to the implementation.  Only symbols that another object can
# resolve against count, those nm -g lists; an object's local labels and
# tables meet nobody.  Exit status 0 when all of it holds, 1 otherwise.
set -u
export LC_ALL=C

if [ $# -ne 3 ]; then
	echo "usage: face.sh CC ARCHIVE HEADER_DIR" >&2
	exit 2
fi
cc=$1 archive=$2 headers=$3
srcs=$(cd "$(dirname "$0")/../../libkiv/srcs" && pwd)
internal=$srcs/kiv_internal.h
status=0

fail()
{
	echo "face: $*"
	status=1
}

# Every function of the internal header: the name before the first "(" of a
# line that begins a declaration.
mapfile -t names < <(sed -n 's/^[a-z][^(]*[ *]\([a-z_0-9]*\)(.*/\1/p' "$internal")
[ ${#names[@]} -gt 0 ] || fail "no declaration found in $internal"

listed=$(nm -g --defined-only "$archive" | awk 'NF == 3 { print $2, $3 }' | sort -u) ||
	fail "nm cannot read $archive"
symbols=$(awk '{ print $2 }' <<<"$listed" | sort -u)
outside=$(grep -v -e '^kiv_' -e '^_Z' <<<"$symbols")
[ -z "$outside" ] || fail "C symbols outside kiv_ in $archive:" $outside
# Data: every type letter but those of code (T, W, i).
data=$(awk '$1 !~ /^[TWi]$/ && $2 !~ /^kiv_/ { print $2 }' <<<"$listed" | c++filt)
[ -z "$data" ] || fail "data symbols a program could meet in $archive:" "$data"
# Nor, as built, a named local one: the tables private to an object leave the
# symbol table once the archive is made; only the assembler's labels of
# string literals (.L...), which relocations need, stay.
named=$(nm --defined-only "$archive" | awk 'NF == 3 && $2 ~ /^[bdgrsv]$/ && $3 !~ /^\.L/ { print $3 }' | c++filt)
[ -z "$named" ] || fail "named local data in $archive:" "$named"
# "kiv::inline v2" is kiv::v2 in a demangled name.
namespace=$(sed -n 's/^#define KIV_NAMESPACE \(.*\)/\1/p' "$srcs/kiv_namespace.hpp" | sed 's/inline //')
[ -n "$namespace" ] || fail "no KIV_NAMESPACE in $srcs/kiv_namespace.hpp"
# A build that does not inline (Debug) also emits the standard library's
# inline functions it calls, weak, as every program that calls them does:
# those are the implementation's, the same in every object by the one
# definition rule, and meet a user's only as themselves.
stray=$(awk '$2 ~ /^_Z/ { print $1, $2 }' <<<"$listed" | c++filt |
	awk -v ns="$namespace::" 'index($2, ns) != 1 && !($1 == "W" && $2 ~ /^(std|__gnu_cxx)::/) { print substr($0, 3) }')
[ -z "$stray" ] || fail "C++ symbols outside $namespace:: in $archive:" "$stray"

# Each name the archive must still define, under its own symbol or, without
# the prefix in the code, under kiv_NAME: so the list above is the engine's.
for name in "${names[@]}"; do
	symbol=kiv_${name#kiv_}
	grep -qx "$symbol" <<<"$symbols" || fail "$archive defines no $symbol for $name"
done

# Each name taken as a variable of a C program's own: any declaration of it
# in the headers contradicts that, and the compile fails.
program=$(mktemp --suffix=.c) || exit 1
trap 'rm -f "$program"' EXIT
{
	printf '#include <libkiv.h>\n#include <kiv_printf.h>\n'
	printf 'int %s;\n' "${names[@]}"
	printf 'int main(void)\n{\n\treturn 0;\n}\n'
} >"$program"
if ! said=$("$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$headers" "$program" 2>&1); then
	fail "the headers in $headers declare a name of the engine (${#names[@]} names tried):"
	head -n 12 <<<"$said"
fi
[ "$status" -eq 0 ] && echo "face: ${#names[@]} names of the engine kept out of $headers; $archive defines C symbols in kiv_ only, no data but theirs, C++ in $namespace:: only"
exit "$status"
