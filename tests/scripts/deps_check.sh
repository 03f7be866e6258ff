#!/usr/bin/env bash
# tools/deps.sh where the packages of the test tree are present, as they are
# where this runs: it must pass and say nothing.  It runs as a user without
# root (as root: as nobody), for whom a package it wrongly takes for missing
# stops make with a command to run; root's run would install it instead.
# The script is read from standard input, so that nobody needs no access to
# the source tree.
#
#   deps_check.sh DEPS_SH CXX
set -u
deps=$1
cxx=$2
status=0

check()  # WHO COMMAND...: deps.sh run by COMMAND, silent and successful
{
	local who=$1
	shift
	local said
	said=$("$@" bash -s "$cxx" build test < "$deps" 2>&1)
	local code=$?
	if [ $code -ne 0 ] || [ -n "$said" ]; then
		echo "deps.sh $cxx build test, as $who: status $code, said:"
		echo "$said"
		status=1
	fi
}

if [ "$(id -u)" -eq 0 ]; then
	check nobody setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/ TMPDIR=/tmp
else
	check "$(id -un)" env
fi
exit $status
