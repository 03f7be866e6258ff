#!/usr/bin/env bash
# The Debian packages of make deb, installed on this machine (as root: CI):
# dpkg -i of libkiv-dev and kiv-tools from DIR, then the programs as
# installed, carrying a message (tests/scripts/demo.sh), man finding the family's
# page, each C program beside this script, the C++ program own_namespace.cpp
# and a shared object loaded with dlopen (shared/) built with pkg-config
# against the package and run; then dpkg -r of both, after which none of it
# is left.
#
#   deb_check.sh DIR      exit status 0 when all of it holds, 1 otherwise
set -u
export LC_ALL=C

if [ $# -ne 1 ]; then
	echo "usage: deb_check.sh DIR" >&2
	exit 2
fi
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
packages=(libkiv-dev kiv-tools)
status=0
work=$(mktemp -d)

fail()
{
	echo "deb check: $*"
	status=1
}
remove()
{
	dpkg -r "${packages[@]}" > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r failed"; }
}
trap 'rm -rf -- "$work"' EXIT

if [ "$(id -u)" -ne 0 ]; then
	echo "deb check: dpkg -i needs root" >&2
	exit 1
fi
files=()
for package in "${packages[@]}"; do
	file=$(ls "$dir/${package}"_*.deb 2> /dev/null | head -n 1)
	[ -n "$file" ] || { echo "deb check: no ${package}_*.deb in $dir" >&2; exit 1; }
	files+=("$file")
done
if ! dpkg -i "${files[@]}" > "$work/install.log" 2>&1; then
	cat "$work/install.log"
	fail "dpkg -i failed"
	remove
	exit 1
fi

# The programs on the PATH under their installed names, a message carried.
for program in kiv-client kiv-server kiv-decode; do
	[ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done
bash "$here/../scripts/demo.sh" kiv-server kiv-client Hi kiv-decode > "$work/demo.log" 2>&1 ||
	{ cat "$work/demo.log"; fail "kiv-server and kiv-client did not carry \"Hi\""; }
# The family's page under each member's name; man asked where it is there
# (a machine may lack man, or keep dpkg from installing pages at all).
dpkg-deb -c "${files[0]}" | grep -q ' ./usr/share/man/man3/kiv_snprintf\.3\.gz -> kiv_printf\.3\.gz$' ||
	fail "libkiv-dev holds no kiv_snprintf.3.gz linked to kiv_printf.3.gz"
if command -v man > /dev/null && [ -e /usr/share/man/man3/kiv_printf.3.gz ]; then
	[ "$(man -w kiv_snprintf 2> /dev/null)" = /usr/share/man/man3/kiv_printf.3.gz ] ||
		fail "man -w kiv_snprintf finds \"$(man -w kiv_snprintf 2>&1)\""
fi

# Each C program here, from the package alone: the headers as C11.
for source in "$here"/*.c; do
	name=$(basename "$source" .c)
	# shellcheck disable=SC2046  # pkg-config gives a list of options
	if cc -std=c11 -Wall -Wextra -Wpedantic -Werror "$source" $(pkg-config --cflags --libs libkiv) \
		-o "$work/$name" 2> "$work/$name.log"; then
		"$work/$name" > "$work/$name.out" || fail "$name.c: built, but ended with status $?"
	else
		cat "$work/$name.log"
		fail "$name.c did not build against the package"
	fi
	[ "$status" -ne 0 ] || echo "deb check: $name.c built with pkg-config against the package and ran"
done
# The C++ program with a namespace kiv of its own, and a shared object that
# takes the archive in, loaded with dlopen.
# shellcheck disable=SC2046  # pkg-config gives a list of options
if c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror "$here/own_namespace.cpp" $(pkg-config --cflags --libs libkiv) \
	-o "$work/own-namespace" 2> "$work/own-namespace.log"; then
	"$work/own-namespace" || fail "own_namespace.cpp: built, but ended with status $?"
else
	cat "$work/own-namespace.log"
	fail "own_namespace.cpp did not build against the package"
fi
# shellcheck disable=SC2046  # pkg-config gives a list of options
if cc -std=c11 -Wall -Wextra -Wpedantic -Werror -fPIC -shared "$here/shared/plugin.c" \
	$(pkg-config --cflags --libs libkiv) -o "$work/libplugin.so" 2> "$work/plugin.log" &&
	cc -std=c11 -Wall -Wextra -Wpedantic -Werror "$here/shared/load.c" -ldl -o "$work/load" 2>> "$work/plugin.log"; then
	"$work/load" "$work/libplugin.so" || fail "shared/load.c: built, but ended with status $?"
else
	cat "$work/plugin.log"
	fail "shared/plugin.c or shared/load.c did not build against the package"
fi
[ "$status" -ne 0 ] || echo "deb check: the C++ program and the shared object built against the package and ran"

remove
for program in kiv-client kiv-server kiv-decode; do
	! command -v "$program" > /dev/null || fail "$program is still there after dpkg -r"
done
! pkg-config --exists libkiv || fail "pkg-config still finds libkiv after dpkg -r"
[ ! -e /usr/include/libkiv ] || fail "/usr/include/libkiv is still there after dpkg -r"

[ "$status" -eq 0 ] && echo "deb check: installed, the programs and the library work, removed"
exit "$status"
