#!/usr/bin/env bash
# make install and make uninstall (cmake/install.sh) of BUILD: into a prefix
# that already holds files and directories of its own, installed twice, then
# uninstalled, the prefix must be as it was, with a file put by hand into a
# directory of the install kept, and that directory with it; into a DESTDIR,
# the same; with no install recorded, uninstall must fail and remove nothing.
#
#   uninstall.sh SOURCE BUILD WORK      exit status 0 when all holds, 1 if not
set -u
export LC_ALL=C

if [ $# -ne 3 ]; then
	echo "usage: uninstall.sh SOURCE BUILD WORK" >&2
	exit 2
fi
script=$1/cmake/install.sh build=$2 work=$3
status=0

fail()
{
	echo "uninstall: $*"
	status=1
}
# Every path under DIR with its kind, mode and, for a file, its contents.
snapshot()
{
	(cd "$1" && find . -printf '%y %m %p\n' -type f -exec md5sum {} + | sort)
}
run()  # install|uninstall PREFIX [DESTDIR]
{
	DESTDIR=${3:-} bash "$script" "$1" "$build" "$2" > "$work/$1.log" 2>&1
}

rm -rf "$work" && mkdir -p "$work" || exit 1

# A prefix in use: a page in the directory of the install's pages, an empty
# lib/, a directory the install knows nothing of.
prefix=$work/prefix
mkdir -p "$prefix/share/man/man1" "$prefix/lib" "$prefix/opt/other" || exit 1
echo "not libkiv's" > "$prefix/share/man/man1/other.1"
echo "nor this" > "$prefix/opt/other/notes"
before=$(snapshot "$prefix")
if ! run install "$prefix" || ! run install "$prefix"; then
	cat "$work/install.log"
	fail "the install failed"
fi
[ -x "$prefix/bin/kiv-server" ] && [ -f "$prefix/include/libkiv/libkiv.h" ] || fail "installed nothing"
if ! run uninstall "$prefix"; then
	cat "$work/uninstall.log"
	fail "the uninstall failed"
fi
[ "$(snapshot "$prefix")" = "$before" ] || fail "the prefix differs after the uninstall:
$(diff <(echo "$before") <(snapshot "$prefix"))"

# A file of the user's in a directory the install made: it stays, and the
# directory with it.
run install "$prefix" || fail "the install failed again"
echo "mine" > "$prefix/include/libkiv/mine.h"
run uninstall "$prefix" || fail "the uninstall with a file of the user's failed"
[ -f "$prefix/include/libkiv/mine.h" ] || fail "the user's file in include/libkiv/ was removed"
[ ! -e "$prefix/include/libkiv/libkiv.h" ] || fail "libkiv.h stayed"
rm -r "$prefix/include"
[ "$(snapshot "$prefix")" = "$before" ] || fail "the prefix differs after the second uninstall"

# Into a DESTDIR: the files under it, the record by DESTDIR and PREFIX.
stage=$work/stage
mkdir -p "$stage" || exit 1
run install /usr/local "$stage" || fail "the install into DESTDIR failed"
[ -x "$stage/usr/local/bin/kiv-decode" ] || fail "nothing installed under DESTDIR"
run uninstall /usr/local "$stage" || fail "the uninstall from DESTDIR failed"
[ -z "$(ls -A "$stage")" ] || fail "DESTDIR holds after the uninstall: $(cd "$stage" && find . | head -5)"

# Nothing recorded for this place: a failure, and nothing touched.
if run uninstall "$prefix"; then
	fail "an uninstall of nothing recorded succeeded"
fi
[ "$(snapshot "$prefix")" = "$before" ] || fail "an uninstall of nothing recorded changed the prefix"

[ "$status" -eq 0 ] && echo "uninstall: the prefix as it was, twice; DESTDIR too; nothing recorded, nothing removed"
exit "$status"
