#!/usr/bin/env bash
# make deb: the Debian binary packages of this tree, built from a copy of it
# in OUT/src/ (the packages' build writes into its tree and puts what it
# makes in the tree's parent; neither may be the checkout's), then checked
# with lintian.  The copy is completed with what this folder leaves to the
# build: debian/changelog, for the version CMake gives BUILD (configured),
# and debian/copyright, from LICENSE.  The tests are neither built nor run:
# make test runs them.
#
#   debian/build.sh OUT BUILD    the .deb files land in OUT
#
# Exit status: 0 when the packages are built and lintian reports no error
# and no warning, non-zero otherwise.
set -euo pipefail

if [ $# -ne 2 ]; then
	echo "usage: debian/build.sh OUT BUILD" >&2
	exit 2
fi
out=$1 build=$2
tree=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if [ -z "$version" ]; then
	echo "make deb: $build/CMakeCache.txt gives no project version" >&2
	exit 1
fi
copy=$out/src/libkiv-$version

rm -rf "$out" && mkdir -p "$copy"
# The tree as it is, uncommitted changes included, without what git ignores
# (the builds); a tree that is no git checkout, without its build folders.
if git -C "$tree" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
	git -C "$tree" ls-files -z --cached --others --exclude-standard |
		tar -C "$tree" --null --ignore-failed-read -T - -cf - 2> /dev/null | tar -C "$copy" -xf -
	date=$(git -C "$tree" log -1 --format=%cD 2> /dev/null || date -R)
else
	tar -C "$tree" --exclude=./build --exclude='./build-*' -cf - . | tar -C "$copy" -xf -
	date=$(date -R)
fi

maintainer=$(sed -n 's/^Maintainer: //p' "$copy/debian/control")
cat > "$copy/debian/changelog" << END
libkiv ($version) unstable; urgency=medium

  * libkiv $version, packaged from its own source tree.

 -- $maintainer  $date
END
{
	cat << 'END'
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: libkiv

Files: *
END
	sed -n 's/^Copyright (c) /Copyright: /p' "$copy/LICENSE"
	printf 'License: Expat\n\nLicense: Expat\n'
	# The licence after its title and copyright line, in the form of a
	# control field: each line indented, a blank line written " .".
	sed '1,/^Copyright/d' "$copy/LICENSE" | sed '/./,$!d; s/^$/./; s/^/ /'
} > "$copy/debian/copyright"

(cd "$copy" && DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b -us -uc)
mv "$out"/src/*.deb "$out"/src/*.buildinfo "$out"/src/*.changes "$out"/
echo "=== lintian"
lintian --fail-on error,warning --display-level '>=info' --show-overrides "$out"/*.deb
echo "make deb: $(cd "$out" && echo *.deb) in $out/"
