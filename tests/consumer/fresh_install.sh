#!/usr/bin/env bash
# The source tree configured, built and installed as a user would, with
# GoogleTest hidden from CMake: the library, the programs and their pages must
# install without it.  Then the installed tree goes through check.sh, and the
# source tree is taken in by a C project with add_subdirectory, which must get
# the library alone (GoogleTest not hidden there: the including project may
# well use it).
#
#   fresh_install.sh SOURCE WORK CXX CC GENERATOR VERSION LIBDIR INCLUDEDIR BINDIR MANDIR DOCDIR
#
# Exit status: 0 when all of it works, 1 otherwise, 77 as check.sh has it.
set -u
export LC_ALL=C

if [ $# -ne 11 ]; then
	echo "usage: fresh_install.sh SOURCE WORK CXX CC GENERATOR VERSION LIBDIR INCLUDEDIR BINDIR MANDIR DOCDIR" >&2
	exit 2
fi
source=$1 work=$2 cxx=$3 cc=$4 generator=$5
here=$(cd "$(dirname "$0")" && pwd)
compilers=(-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" -G "$generator")
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "${compilers[@]}")

rm -rf "$work" && mkdir -p "$work" || exit 1
log=$work/build.log
if ! { cmake -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=Release "${hidden[@]}" &&
	cmake --build "$work/build"; } > "$log" 2>&1; then
	cat "$log"
	echo "fresh install: the build without GoogleTest failed"
	exit 1
fi
if grep -q '^KIV_BUILD_TESTS:BOOL=ON' "$work/build/CMakeCache.txt"; then
	echo "fresh install: the tests are on with GoogleTest hidden"
	exit 1
fi
bash "$here/check.sh" "$work/build" "$work/installed" "$cc" "$cxx" "$generator" "" "${@:6}" || exit $?

if ! { cmake -S "$here/subproject" -B "$work/subproject" -DKIV_SOURCE="$source" "${compilers[@]}" &&
	cmake --build "$work/subproject"; } > "$log" 2>&1; then
	cat "$log"
	echo "fresh install: libkiv as a subproject failed"
	exit 1
fi
out=$("$work/subproject/kiv_consumer")
if [ "$out" != "$(printf 'lib-42   007|ff  |C\n6\n20 bytes\n')" ]; then
	echo "fresh install: the subproject's program wrote \"$out\""
	exit 1
fi
echo "fresh install: built and installed without GoogleTest; as a subproject, the library alone"
