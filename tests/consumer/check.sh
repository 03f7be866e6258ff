#!/usr/bin/env bash
# Installs a build of libkiv into a fresh prefix under WORK, checks where
# everything went, the installed manual pages and the library's face
# (face.sh), then builds the C program main.c beside this script against it
# twice, through find_package(libkiv) and through pkg-config, own_names.c and
# the C++ program own_namespace.cpp through pkg-config, and runs them; and a
# shared object made from the installed archive (shared/plugin.c), loaded by
# shared/load.c with dlopen, through each of the two.
#
#   check.sh BUILD WORK CC CXX GENERATOR FLAGS VERSION LIBDIR INCLUDEDIR BINDIR MANDIR DOCDIR
#
# FLAGS, maybe empty, go to every compile and link of the programs (the
# sanitizers of a sanitizer build); VERSION is the build's version; the DIRs
# are the install directories of the build.  Exit status: 0 when everything
# is where it should be and the programs build and write what they should, 1
# otherwise, 77 (skipped) when an install directory is absolute, since the
# install would then leave WORK.
set -u
export LC_ALL=C

if [ $# -ne 12 ]; then
	echo "usage: check.sh BUILD WORK CC CXX GENERATOR FLAGS VERSION LIBDIR INCLUDEDIR BINDIR MANDIR DOCDIR" >&2
	exit 2
fi
build=$1 work=$2 cc=$3 cxx=$4 generator=$5 flags=$6 version=$7
libdir=$8 includedir=$9 bindir=${10} mandir=${11} docdir=${12}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix
status=0

fail()
{
	echo "consumer: $*"
	status=1
}

for dir in "${@:8}"; do
	case $dir in
	/*) echo "consumer: the install directory $dir is absolute: not installed"; exit 77 ;;
	esac
done

rm -rf "$work" && mkdir -p "$work" || exit 1
if ! cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
	cat "$work/install.log"
	fail "cmake --install $build failed"
	exit 1
fi

# Names of their own: the headers in a directory of the library, the
# programs and their pages prefixed.
for file in "$includedir/libkiv/libkiv.h" "$includedir/libkiv/kiv_printf.h" "$docdir/LICENSE" \
	"$bindir/kiv-client" "$bindir/kiv-server" "$bindir/kiv-decode" \
	"$mandir/man1/kiv-client.1" "$mandir/man1/kiv-server.1" "$mandir/man1/kiv-decode.1" \
	"$mandir/man3/kiv_printf.3" "$mandir/man3/libkiv.3" "$mandir/man7/kiv-protocol.7"; do
	[ -f "$prefix/$file" ] || fail "not installed: $file"
done
# The pages as installed: under their installed names, whole, rendered.
if ! bash "$here/../scripts/man_check.sh" "$prefix/$mandir"/man1/*.1 "$prefix/$mandir"/man3/*.3 \
	"$prefix/$mandir"/man7/*.7 > "$work/man.log"; then
	cat "$work/man.log"
	fail "the installed manual pages are not sound"
fi
# man NAME finds a page for each function the installed headers document:
# the family (the functions with a printf format) and the primitives.
man_finds()  # NAME PAGE: man NAME, on the installed pages alone, shows PAGE(3)
{
	local found
	found=$(MANPATH="$prefix/$mandir" man -w "$1" 2> /dev/null)
	[ "$found" = "$prefix/$mandir/man3/$2.3" ] || fail "man -w $1 finds \"$found\", not $2.3"
	MANPATH="$prefix/$mandir" MANWIDTH=80 man "$1" 2> /dev/null | grep -q "^${2^^}(3)" ||
		fail "man $1 does not show $2(3)"
}
if command -v man > /dev/null; then
	for name in $(sed -n 's/^[a-z].* \**\(kiv_[a-z]*\)(.*KIV_PRINTF_FORMAT.*/\1/p' \
		"$prefix/$includedir/libkiv/kiv_printf.h"); do
		man_finds "$name" kiv_printf
	done
	for name in $(bash "$here/../../cmake/h2man.sh" --names "$prefix/$includedir/libkiv/libkiv.h"); do
		man_finds "$name" libkiv
	done
fi
for file in "$includedir/libkiv.h" "$bindir/client" "$bindir/server" "$bindir/decode"; do
	[ ! -e "$prefix/$file" ] || fail "installed under a generic name: $file"
done
said=$(sed -n 's/^Version: //p' "$prefix/$libdir/pkgconfig/libkiv.pc")
[ "$said" = "$version" ] || fail "the .pc says version $said, the build $version"
said=$("$prefix/$bindir/kiv-decode" --version)
[ "$said" = "kiv-decode (libkiv) $version" ] || fail "kiv-decode --version says \"$said\", the build $version"
# The headers of the API and nothing else, and the face they and the archive
# show.
said=$(ls "$prefix/$includedir/libkiv")
[ "$said" = "$(printf 'kiv_printf.h\nlibkiv.h')" ] || fail "installed headers:" $said
bash "$here/face.sh" "$cc" "$prefix/$libdir/libkiv.a" "$prefix/$includedir/libkiv" || status=1

expected=$(printf 'lib-42   007|ff  |C\n6\n20 bytes\n')

check_run()  # HOW PROGRAM
{
	local out rc
	out=$("$2")
	rc=$?
	[ "$rc" -eq 0 ] || fail "$1: the program ended with status $rc"
	if [ "$out" != "$expected" ]; then
		fail "$1: the program wrote"
		printf '%s\n' "$out" | sed 's/^/    /'
		echo "consumer: instead of"
		printf '%s\n' "$expected" | sed 's/^/    /'
	fi
	[ "$rc" -eq 0 ] && [ "$out" = "$expected" ] && echo "consumer: $1: built and ran as expected"
}

# find_package, from nowhere but the fresh prefix.
if cmake -S "$here" -B "$work/cmake" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
	-DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
	-DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF -DKIV_VERSION="$version" \
	-DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$work/cmake.log" 2>&1 &&
	cmake --build "$work/cmake" >> "$work/cmake.log" 2>&1; then
	found=$(sed -n 's/^libkiv_DIR:PATH=//p' "$work/cmake/CMakeCache.txt")
	[ "$found" = "$prefix/$libdir/cmake/libkiv" ] || fail "find_package found $found"
	check_run find_package "$work/cmake/kiv_consumer"
	if "$work/cmake/kiv_load" "$work/cmake/libkiv_plugin.so"; then
		echo "consumer: find_package: a shared object of the archive, loaded with dlopen, formats as expected"
	else
		fail "find_package: the shared object's loading program ended with status $?"
	fi
else
	cat "$work/cmake.log"
	fail "find_package: the program did not build"
fi

# pkg-config, from nowhere but the fresh prefix; the headers checked as C11.
if pc=$(PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig" PKG_CONFIG_PATH= pkg-config --cflags --libs libkiv) &&
	# shellcheck disable=SC2086  # flags and pc are lists of options
	"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror $flags "$here/main.c" $pc -o "$work/pkg-config-consumer"; then
	check_run pkg-config "$work/pkg-config-consumer"
else
	fail "pkg-config: the program did not build"
fi

# A program with functions of its own named as the engine's helpers.
# shellcheck disable=SC2086  # flags and pc are lists of options
if [ -n "$pc" ] && "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror $flags "$here/own_names.c" $pc \
	-o "$work/own-names"; then
	if "$work/own-names"; then
		echo "consumer: own_names: built and ran beside the library with names of its own"
	else
		fail "own_names: the program ended with status $?"
	fi
else
	fail "own_names: the program did not build"
fi

# A C++ program with a namespace kiv of its own, tables and a helper named as
# the engine's.
# shellcheck disable=SC2086  # flags and pc are lists of options
if [ -n "$pc" ] && "$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror $flags "$here/own_namespace.cpp" $pc \
	-o "$work/own-namespace"; then
	if "$work/own-namespace"; then
		echo "consumer: own_namespace: built and ran beside the library with a namespace kiv of its own"
	else
		fail "own_namespace: the program ended with status $?"
	fi
else
	fail "own_namespace: the program did not build"
fi

# A shared object that takes the archive in, loaded by a program that links
# no libkiv of its own.
# shellcheck disable=SC2086  # flags and pc are lists of options
if [ -n "$pc" ] && "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror -fPIC -shared $flags "$here/shared/plugin.c" \
	$pc -o "$work/libplugin.so" &&
	"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror $flags "$here/shared/load.c" -ldl -o "$work/load"; then
	if "$work/load" "$work/libplugin.so"; then
		echo "consumer: shared object: built from the archive, loaded with dlopen, formats as expected"
	else
		fail "shared object: the loading program ended with status $?"
	fi
else
	fail "shared object: the plug-in or the program that loads it did not build"
fi
exit "$status"
