#!/usr/bin/env bash
# Writes the manual page of a program from its --help text, so that the two
# say the same.  The text has the shape drevla.h describes: the usage lines,
# paragraphs, then headed sections ("Options:", "Exit status:") of items, a
# term and its text two spaces or more apart.  The program runs under its
# installed name, kiv-NAME, so that its help names it, and its siblings, as
# installed.  EXAMPLES, which --help has no room for, come from a markdown
# file of their own (md2man.sh --body).
#
#   man.sh PROGRAM NAME VERSION EXAMPLES OUT     (NAME: client, server or decode)
set -euo pipefail

if [ $# -ne 5 ]; then
	echo "usage: man.sh PROGRAM NAME VERSION EXAMPLES OUT" >&2
	exit 2
fi
program=$1 name=$2 version=$3 examples=$4 out=$5

# A program that does not end is stopped: a build must never hang.
installed=$(mktemp -d)
trap 'rm -rf "$installed"' EXIT
ln -s "$(realpath "$program")" "$installed/kiv-$name"
if ! help=$(timeout 10 "$installed/kiv-$name" --help < /dev/null); then
	echo "man.sh: $program --help failed" >&2
	exit 1
fi
case $help in
usage:*) ;;
*) echo "man.sh: the --help text of $program does not begin with \"usage:\"" >&2; exit 1 ;;
esac

{
printf '%s\n' "$help" | awk -v name="$name" -v version="$version" '
function roff(text) {
	gsub(/\\/, "\\e", text)
	gsub(/-/, "\\-", text)
	if (text ~ /^[.\047]/)
		text = "\\&" text
	return text
}
# The first clause of the first paragraph names the page: "decode turns the
# output of a server back into text." gives "kiv-decode - turns the output
# of a server back into text".
function header(text,    first, i) {
	first = text
	sub(/[.:;]( .*|$)/, "", first)
	sub("^kiv-" name " ", "", first)
	printf ".SH NAME\nkiv\\-%s \\- %s\n.SH SYNOPSIS\n.nf\n", name, roff(first)
	for (i = 1; i <= usages; i++)
		print roff(synopsis[i])
	print ".fi\n.SH DESCRIPTION"
	named = 1
}
function flush() {
	if (paragraph != "" && !named)
		header(paragraph)
	if (paragraph != "")
		print roff(paragraph)
	paragraph = ""
}
BEGIN {
	state = "usage"
	printf ".TH KIV\\-%s 1 \"\" \"libkiv %s\" \"User Commands\"\n", toupper(name), version
}
state == "usage" && /^usage: / {
	synopsis[++usages] = substr($0, 8)
	next
}
state == "usage" {
	state = "text"
}
/^$/ {
	flush()
	pending_break = 1
	next
}
/^[^ ].*:$/ {
	flush()
	heading = toupper(substr($0, 1, length($0) - 1))
	printf ".SH %s\n", heading ~ / / ? "\"" heading "\"" : heading
	state = "section"
	pending_break = 0
	next
}
state == "section" && /^  +[^ ].*(  |$)/ {
	line = $0
	sub(/^ +/, "", line)
	indent = length($0) - length(line)
	if (indent > item_indent && item_indent > 0 && line !~ /  /) {
		print roff(line)
		next
	}
	flush()
	term = line
	rest = ""
	if (match(line, /  +/)) {
		term = substr(line, 1, RSTART - 1)
		rest = substr(line, RSTART + RLENGTH)
	}
	item_indent = indent
	printf ".TP\n.B %s\n", roff(term)
	if (rest != "")
		print roff(rest)
	next
}
{
	if (pending_break && state == "text" && named) {
		print ".PP"
	}
	pending_break = 0
	item_indent = 0
	line = $0
	sub(/^ +/, "", line)
	paragraph = paragraph == "" ? line : paragraph " " line
	if (state == "section")
		state = "text"
}
END {
	flush()
}
'
echo ".SH EXAMPLES"
bash "$(dirname "$0")/md2man.sh" --body "$examples"
echo '.SH "SEE ALSO"'
for other in client server decode; do
	[ "$other" = "$name" ] || printf '\\fBkiv\\-%s\\fR(1),\n' "$other"
done
printf '\\fBkiv\\-protocol\\fR(7),\n\\fBkiv_printf\\fR(3)\n'
} > "$out.tmp"
mv "$out.tmp" "$out"
