#!/usr/bin/env bash
# The manual pages of the build: each has the sections a reader looks for,
# names the installed program, and renders without a warning.
#
#   man_check.sh PAGE...      exit status 0 when all are sound, 1 otherwise
set -u
export LC_ALL=C

status=0
for page in "$@"; do
	name=$(basename "$page" .1)
	for section in NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"'; do
		grep -q "^\.SH $section\$" "$page" || { echo "$page: no section $section"; status=1; }
	done
	grep -q "^kiv\\\\-$name \\\\- " "$page" || { echo "$page: no NAME line for kiv-$name"; status=1; }
	if command -v man > /dev/null; then
		warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
		[ -z "$warnings" ] || { echo "$page: $warnings"; status=1; }
	fi
done
[ "$status" -eq 0 ] && echo "man_check: $# pages sound"
exit "$status"
