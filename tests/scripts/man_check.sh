#!/usr/bin/env bash
# The manual pages, of the build or installed: each has the sections a reader
# looks for, names what it documents by its installed name, refers to nothing
# of the source tree (a file of tests/ or includes/, a .md, a ./client),
# which an installed user does not have, and renders without a warning.  A
# program's page (NAME.1 or kiv-NAME.1) names kiv-NAME; a library page
# (NAME.3) and the protocol's (NAME.7) begin their NAME line with NAME.  A
# page of one line ".so man3/PAGE.3" is a link: PAGE.3 must be beside it, in
# the same directory or, in the build, one up; installed, it must render too.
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
	if link=$(sed -n '1s/^\.so man3\///p' "$page") && [ -n "$link" ]; then
		[ "$(wc -l < "$page")" -eq 1 ] || fail "$page" "a link page of more than one line"
		dir=$(dirname "$page")
		[ -f "$dir/$link" ] || [ -f "$dir/../$link" ] || fail "$page" "links to $link, which is not there"
		# Installed, in man3/, it renders as man renders it: from the
		# directory above, where man3/PAGE.3 is.
		if [ "$(basename "$dir")" = man3 ] && command -v man > /dev/null; then
			warnings=$(cd "$dir/.." && MANWIDTH=80 man --warnings -l "man3/$file" 2>&1 > /dev/null)
			[ -z "$warnings" ] || fail "$page" "$warnings"
		fi
		continue
	fi
	case $file in
	*.1)
		name=${name#kiv-}
		sections=(NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"' EXAMPLES '"SEE ALSO"')
		name_line="^kiv\\\\-$name \\\\- "
		;;
	kiv_printf.3)
		sections=(NAME SYNOPSIS DESCRIPTION '"RETURN VALUE"' EXAMPLES '"SEE ALSO"')
		name_line="^$name[, ]"
		;;
	*.3)
		sections=(NAME SYNOPSIS DESCRIPTION '"SEE ALSO"')
		name_line="^$name[, ]"
		;;
	*.7)
		sections=(NAME DESCRIPTION '"SEE ALSO"')
		name_line="^${name//-/\\\\-} \\\\- "
		;;
	*)
		fail "$page" "neither a section 1, 3 nor 7 page"
		continue
		;;
	esac
	for section in "${sections[@]}"; do
		grep -q "^\.SH $section\$" "$page" || fail "$page" "no section $section"
	done
	grep -q "$name_line" "$page" || fail "$page" "no NAME line for $name"
	if source=$(grep -n 'tests/\|srcs/\|includes/\|cmake/\|\.hpp\b\|\.md\b\|\.cpp\b\|CMakeLists\|\.\./\|\./\(client\|server\|decode\)' "$page"); then
		fail "$page" "refers to the source tree: $source"
	fi
	if command -v man > /dev/null; then
		warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
		[ -z "$warnings" ] || fail "$page" "$warnings"
	fi
	warnings=$(groff -ww -man -z "$page" 2>&1)
	[ -z "$warnings" ] || fail "$page" "$warnings"
done
[ "$status" -eq 0 ] && echo "man_check: $# pages sound"
exit "$status"
