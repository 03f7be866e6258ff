#!/usr/bin/env bash
# make install and make uninstall: cmake --install of BUILD under PREFIX (and
# DESTDIR, from the environment, in front of every path, as cmake --install
# has it), with a record of what it put there, by which uninstall removes
# exactly that.  The record, BUILD/install_record%PATH, a file per DESTDIR
# and PREFIX (PATH: the prefix under DESTDIR, each "/" written "%"), holds
# each file of the install and each directory the install made (those
# missing before it, found by an install into a scratch directory first).
# An install over an earlier one of the same place adds to its record.
# uninstall removes the recorded files, then each recorded directory that is
# empty; a directory that was there before the first install stays, empty
# or not.
#
#   install.sh install BUILD PREFIX
#   install.sh uninstall BUILD PREFIX
set -euo pipefail

if [ $# -ne 3 ] || { [ "$1" != install ] && [ "$1" != uninstall ]; }; then
	echo "usage: install.sh install|uninstall BUILD PREFIX" >&2
	exit 2
fi
command=$1 build=$2 prefix=$3
destdir=${DESTDIR:-}
# A relative prefix is taken from here, as cmake --install takes it.
case $prefix in
/*) ;;
*) prefix=$PWD/$prefix ;;
esac
# Files right in BUILD, no folder of their own: after a sudo make install,
# the owner of BUILD can still remove them (make clean).
place=$destdir$prefix
record=$build/install_record${place//\//%}

if [ "$command" = uninstall ]; then
	if [ ! -f "$record" ]; then
		echo "make uninstall: $build holds no record of an install into $place: nothing removed" >&2
		exit 1
	fi
	while IFS= read -r path; do
		if [ -e "$path" ] || [ -L "$path" ]; then
			echo "-- Removing: $path"
			rm -f -- "$path"
		fi
	done < <(sed -n 's/^file //p' "$record")
	# The deepest first, so that a directory's own directories go before it.
	while IFS= read -r path; do
		rmdir -- "$path" 2> /dev/null && echo "-- Removing: $path/"
	done < <(sed -n 's/^directory //p' "$record" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f 2-)
	rm -f -- "$record"
	exit 0
fi

scratch=$(mktemp -d "$build/install_scratch.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" > /dev/null
made=$scratch/made
: > "$made"
while IFS= read -r file; do
	dir=$(dirname "${file#"$scratch"}")
	while [ "$dir" != / ] && [ ! -d "$destdir$dir" ]; do
		echo "directory $destdir$dir" >> "$made"
		dir=$(dirname "$dir")
	done
done < <(find "$scratch" -path "$made" -prune -o ! -type d -print)

DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
{
	[ ! -f "$record" ] || cat "$record"
	# The manifest's paths are without DESTDIR.
	KIV_DESTDIR=$destdir awk '{ print "file " ENVIRON["KIV_DESTDIR"] $0 }' "$build/install_manifest.txt"
	cat "$made"
} | sort -u > "$scratch/record"
mv -f "$scratch/record" "$record"
