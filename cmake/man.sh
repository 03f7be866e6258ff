#!/usr/bin/env bash
# Writes the manual page of a program: its NAME line, SYNOPSIS, OPTIONS and
# EXIT STATUS are what the program's --help says, run under its installed
# name kiv-NAME, so that it names itself and its siblings as installed; its
# DESCRIPTION and EXAMPLES are man/NAME.md.  The page is written as markdown
# and turned into roff by md2man.sh, as every page is.
#
#   man.sh PROGRAM NAME VERSION SOURCE OUT     (NAME: client, server or decode)
set -euo pipefail

if [ $# -ne 5 ]; then
	echo "usage: man.sh PROGRAM NAME VERSION SOURCE OUT" >&2
	exit 2
fi
program=$1 name=$2 version=$3 source=$4 out=$5

installed=$(mktemp -d)
trap 'rm -rf "$installed"' EXIT
ln -s "$(realpath "$program")" "$installed/kiv-$name"
# A program that does not end is stopped: a build must never hang.
if ! help=$(timeout 10 "$installed/kiv-$name" --help < /dev/null); then
	echo "man.sh: $program --help failed" >&2
	exit 1
fi

# The help's shape (srcs/common/arguments.cpp): the usage lines, paragraphs
# whose first sentence says what the program does, then headed sections
# ("Options:", "Exit status:") of items, a term and its text two spaces or
# more apart, a text continued on lines indented deeper; the last line
# points to this page.
printf '%s\n' "$help" | awk -v name="kiv-$name" '
function item_end() {
	if (term != "")
		printf "| `%s` | %s |\n", term, text
	term = ""
}
state == "" && /^usage: / {
	synopsis = synopsis "    " substr($0, 8) "\n"
	next
}
state == "" {
	what = $0
	sub("^" name " ", "", what)
	sub(/[.:;]( .*|$)/, "", what)
	printf "# %s\n\n`%s`: %s.\n\n## Synopsis\n\n%s", name, name, what, synopsis
	state = "text"
}
state == "text" && !/^[^ ].*:$/ {
	next
}
/^[^ ].*:$/ {
	item_end()
	heading = substr($0, 1, length($0) - 1)
	state = heading == "Options" || heading == "Exit status" ? "items" : "text"
	if (state == "items")
		printf "\n## %s\n\n|  |  |\n|---|---|\n", heading
	next
}
state == "items" && /^  +[^ ].*  / {
	item_end()
	line = $0
	sub(/^ +/, "", line)
	match(line, /  +/)
	term = substr(line, 1, RSTART - 1)
	text = substr(line, RSTART + RLENGTH)
	next
}
state == "items" && /^  +[^ ]/ {
	line = $0
	sub(/^ +/, "", line)
	text = text " " line
	next
}
state == "items" {
	item_end()
	state = "text"
}
END {
	item_end()
}
' > "$installed/page.md"

# The description comes between the synopsis and the options, the
# examples after the exit statuses.
awk -v source="$source" -v name="$name" '
function part(heading,    line, on) {
	while ((getline line < source) > 0) {
		if (line ~ /^## /)
			on = line == "## " heading
		if (on)
			print line
	}
	close(source)
	print ""
}
/^## Options$/ && !described {
	part("Description")
	described = 1
}
{ print }
END {
	print ""
	part("Examples")
	printf "## See also\n\n"
	n = split("client server decode", programs, / /)
	for (i = 1; i <= n; i++)
		if (programs[i] != name)
			printf "**kiv-%s**(1), ", programs[i]
	print "**kiv-protocol**(7), **kiv_printf**(3)"
}
' "$installed/page.md" > "$installed/whole.md"
bash "$(dirname "$0")/md2man.sh" "$installed/whole.md" "$out" "kiv-$name" 1 "$version"
