#!/usr/bin/env bash
# Programs put in place while the old ones run, as in the README's two
# terminals: a kiv-server of an install runs while BUILD is installed again,
# and a server copied as the Makefile copies ./server runs while it is
# placed again (cmake/place.cmake).  Each placing must succeed, the name must
# then be a new file, and the running server must still answer a signal.
#
#   busy_install.sh SOURCE BUILD SERVER WORK     exit status 0 when all holds
set -u
export LC_ALL=C

if [ $# -ne 4 ]; then
	echo "usage: busy_install.sh SOURCE BUILD SERVER WORK" >&2
	exit 2
fi
source=$1 build=$2 server=$3 work=$4
status=0
pid=

fail()
{
	echo "busy install: $*"
	status=1
}
stop()
{
	[ -z "$pid" ] || { kill "$pid" 2> /dev/null; wait "$pid" 2> /dev/null; }
	pid=
}
trap stop EXIT
# Waits up to 10 s for FILE to hold PATTERN.
eventually()  # FILE PATTERN
{
	local tries=0
	until grep -q "$2" "$1" 2> /dev/null; do
		[ $((tries += 1)) -le 200 ] || return 1
		sleep 0.05
	done
}
# Starts PROGRAM as a server writing to WORK/NAME.out; its pid in pid.
start()  # PROGRAM NAME
{
	"$1" > "$work/$2.out" 2> "$work/$2.err" &
	pid=$!
	eventually "$work/$2.out" '^[0-9]' || fail "$2: no pid line"
}
# The running server still takes a bit, and the name is a new file.
still_runs()  # PATH NAME INODE
{
	kill -USR1 "$pid" 2> /dev/null || fail "$2: the running server is gone"
	eventually "$work/$2.out" '^1' || fail "$2: the running server did not write the bit it was sent"
	[ "$(stat -c %i "$1")" != "$3" ] || fail "$2: $1 is still the old file"
	[ -x "$1" ] || fail "$2: $1 is not executable"
}

rm -rf "$work" && mkdir -p "$work/root" || exit 1

prefix=$work/prefix
if cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
	start "$prefix/bin/kiv-server" installed
	old=$(stat -c %i "$prefix/bin/kiv-server")
	if cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
		still_runs "$prefix/bin/kiv-server" installed "$old"
	else
		cat "$work/install.log"
		fail "the install over a running kiv-server failed"
	fi
	stop
else
	cat "$work/install.log"
	fail "the first install failed"
fi

place=(cmake -D "KIV_PLACE=$server" -D "KIV_PLACE_DIR=$work/root" -P "$source/cmake/place.cmake")
if "${place[@]}"; then
	start "$work/root/$(basename "$server")" root
	old=$(stat -c %i "$work/root/$(basename "$server")")
	if "${place[@]}"; then
		still_runs "$work/root/$(basename "$server")" root "$old"
	else
		fail "placing over a running server failed"
	fi
	stop
else
	fail "the first placing failed"
fi

[ "$status" -eq 0 ] && echo "busy install: installed and placed over a running server, which still runs"
exit "$status"
