#!/usr/bin/env bash
# The manual pages, of the build or installed: each has the sections a reader
# looks for, names what it documents by its installed name, and renders
# without a warning.  A program's page (NAME.1 or kiv-NAME.1) names kiv-NAME;
# the library's (NAME.3) begins its NAME line with NAME.
#
#   man_check.sh PAGE...      exit status 0 when all are sound, 1 otherwise
set -u
export LC_ALL=C

status=0
fail()  # PAGE WHAT
{
	echo "$1: $2"
	status=1
}

for page in "$@"; do
	file=$(basename "$page")
	name=${file%.*}
	case $file in
	*.1)
		name=${name#kiv-}
		sections=(NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"' EXAMPLES '"SEE ALSO"')
		name_line="^kiv\\\\-$name \\\\- "
		# The programs as the build tree calls them, not as installed.
		! grep -q '\./\(client\|server\|decode\)' "$page" || fail "$page" "names a program ./NAME"
		;;
	*.3)
		sections=(NAME SYNOPSIS DESCRIPTION '"RETURN VALUE"' EXAMPLES '"SEE ALSO"')
		name_line="^$name[, ]"
		;;
	*)
		fail "$page" "neither a section 1 nor a section 3 page"
		continue
		;;
	esac
	for section in "${sections[@]}"; do
		grep -q "^\.SH $section\$" "$page" || fail "$page" "no section $section"
	done
	grep -q "$name_line" "$page" || fail "$page" "no NAME line for $name"
	if command -v man > /dev/null; then
		warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
		[ -z "$warnings" ] || fail "$page" "$warnings"
	fi
done
[ "$status" -eq 0 ] && echo "man_check: $# pages sound"
exit "$status"
