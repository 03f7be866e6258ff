#!/usr/bin/env bash
# The Debian packages a make target needs, checked and, where missing,
# installed: as root with apt-get (CI: a fresh machine, no terminal); for
# anyone else the one command to run is printed and the make stops, since
# apt-get would fail on its lock and sudo would ask for a password.  When
# nothing is missing it does nothing and says nothing.
#
#   deps.sh CXX WHAT...      WHAT: build, test, bench, fuzz, format, deb
set -u

if [ $# -lt 2 ]; then
	echo "usage: deps.sh CXX build|test|bench|fuzz|format|deb..." >&2
	exit 2
fi
cxx=$1
shift

missing=()
need()  # PACKAGE TEST...: PACKAGE unless the test succeeds
{
	local package=$1
	shift
	"$@" > /dev/null 2>&1 && return
	case " ${missing[*]} " in *" $package "*) ;; *) missing+=("$package") ;; esac
}
has_header() { test -f "/usr/include/$1" || test -f "/usr/local/include/$1"; }
has_package() { dpkg-query -W -f '${Status}' "$1" | grep -q 'ok installed'; }
# clang's sanitizer and libFuzzer runtimes come in a package of their own.
links()
{
	local entry='int main() { return 0; }'
	case $1 in *fuzzer*) entry='extern "C" int LLVMFuzzerTestOneInput(const char *, long) { return 0; }' ;; esac
	echo "$entry" | clang++ -x c++ - "$@" -o /dev/null
}

# Without clang++ yet, the runtime cannot be tried: it comes with it.
clang_runtime()
{
	if command -v clang++ > /dev/null; then
		need libclang-rt-14-dev links "$@"
	else
		need libclang-rt-14-dev false
	fi
}

compiler()
{
	case $(basename "$cxx") in
	clang++*) need clang command -v "$cxx" ;;
	*) need g++ command -v "$cxx" ;;
	esac
}

for what in "$@"; do
	case $what in
	build)
		need cmake command -v cmake
		compiler
		;;
	test)
		need cmake command -v cmake
		compiler
		need pkg-config command -v pkg-config
		need libgtest-dev has_header gtest/gtest.h
		case $(basename "$cxx") in
		clang++*) clang_runtime -fsanitize=address,undefined ;;
		esac
		;;
	bench)
		need cmake command -v cmake
		compiler
		need libbenchmark-dev has_header benchmark/benchmark.h
		;;
	fuzz)
		need cmake command -v cmake
		need clang command -v clang++
		clang_runtime -fsanitize=fuzzer,address,undefined
		;;
	format)
		need clang-format command -v clang-format
		;;
	deb)
		need cmake command -v cmake
		compiler
		# dpkg-buildpackage asks for build-essential (dpkg-dev, make, ...)
		# whatever the compiler.
		need build-essential has_package build-essential
		need debhelper command -v dh
		need fakeroot command -v fakeroot
		need lintian command -v lintian
		;;
	*)
		echo "deps.sh: unknown target $what" >&2
		exit 2
		;;
	esac
done

[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
	echo "make: missing Debian packages; install them with:"
	echo "  sudo apt-get install ${missing[*]}"
	exit 1
fi
echo "make: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q < /dev/null && apt-get install -y -q "${missing[@]}" < /dev/null
