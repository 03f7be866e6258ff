#!/usr/bin/env bash
# Turns the markdown of docs/ into a manual page, so that a page and its web
# form are one text.  The markdown is the plain kind those pages use: a "#"
# title, a first paragraph "NAME, NAME: what they do", then "##" sections of
# paragraphs, "- " lists, code indented four blanks, and tables, each of which
# becomes a list of its rows ("header: cell" a line).  What comes between the
# first paragraph and the first section is for the web only.
#
#   md2man.sh SOURCE OUT NAME SECTION VERSION    a whole page
#   md2man.sh --body SOURCE                      its body alone, on stdout
#                                                (the EXAMPLES of man.sh)
set -euo pipefail

convert()  # SOURCE [NAME SECTION VERSION]: the roff on stdout
{
	awk -v name="${2:-}" -v section="${3:-}" -v version="${4:-}" '
function escape(text) {
	gsub(/\\/, "\\e", text)
	gsub(/-/, "\\-", text)
	return text
}
function line_start(text) {
	return text ~ /^[.\047]/ ? "\\&" text : text
}
# Inline markdown: `code` in bold, [text](link) as its text.
function inline(text,    out, at) {
	text = escape(text)
	while (match(text, /\[[^]]*\]\([^)]*\)/)) {
		at = substr(text, RSTART + 1, RLENGTH - 1)
		sub(/\]\(.*/, "", at)
		text = substr(text, 1, RSTART - 1) at substr(text, RSTART + RLENGTH)
	}
	out = ""
	while (match(text, /`[^`]*`/)) {
		out = out substr(text, 1, RSTART - 1) "\\fB" substr(text, RSTART + 1, RLENGTH - 2) "\\fR"
		text = substr(text, RSTART + RLENGTH)
	}
	return line_start(out text)
}
function cells(row, into,    n, i) {
	sub(/^ *\| */, "", row)
	sub(/ *\| *$/, "", row)
	n = split(row, into, / *\| */)
	return n
}
function end_block() {
	if (block == "code")
		print ".fi\n.RE"
	block = ""
	blank_in_code = 0
}
function paragraph() {
	if (!fresh)
		print ".PP"
	fresh = 0
}
BEGIN {
	whole = name != ""
	# A whole page starts in its preamble; a body, in a section.
	state = whole ? "preamble" : "section"
	fresh = 1
	if (whole)
		printf ".TH %s %s \"\" \"libkiv %s\" \"libkiv Manual\"\n", toupper(escape(name)), section, version
}
state == "preamble" {
	if (/^# /)
		next
	if (/^$/) {
		if (title != "")
			state = "web"
		next
	}
	title = title == "" ? $0 : title " " $0
	next
}
state == "web" && !/^## / {
	next
}
/^#+ / {
	end_block()
	if (state == "web") {
		names = title
		sub(/: .*/, "", names)
		what = substr(title, length(names) + 3)
		sub(/\.$/, "", what)
		gsub(/`/, "", names)
		gsub(/`/, "", what)
		printf ".SH NAME\n%s \\- %s\n", escape(names), escape(what)
		state = "section"
	}
	heading = $0
	sub(/^#+ /, "", heading)
	if (/^## /) {
		heading = toupper(escape(heading))
		printf ".SH %s\n", heading ~ / / ? "\"" heading "\"" : heading
	} else
		printf ".SS %s\n", inline(heading)
	fresh = 1
	next
}
/^$/ {
	if (block == "code")
		blank_in_code = 1
	else
		end_block()
	next
}
/^    / && (block == "code" || block == "") {
	if (block != "code") {
		paragraph()
		print ".RS 4\n.nf"
		block = "code"
	}
	if (blank_in_code)
		print ".sp"
	blank_in_code = 0
	print line_start(escape(substr($0, 5)))
	next
}
block == "code" {
	end_block()
}
/^\|/ {
	if (block != "table") {
		block = "table"
		columns = cells($0, header)
		rows = 0
		next
	}
	if (++rows == 1)
		next
	cells($0, cell)
	print ".TP"
	print inline(cell[1])
	for (i = 2; i <= columns; i++)
		printf "%s%s\n", (i > 2 ? ".br\n" : ""), inline(header[i] ": " cell[i])
	fresh = 0
	next
}
/^- / {
	block = "list"
	print ".IP \\(bu 2"
	print inline(substr($0, 3))
	fresh = 0
	next
}
{
	if (block == "")
		paragraph()
	if (block != "list")
		block = "text"
	line = $0
	sub(/^ +/, "", line)
	print inline(line)
}
END {
	end_block()
}
' "$1"
}

if [ $# -eq 2 ] && [ "$1" = --body ]; then
	convert "$2"
elif [ $# -eq 5 ]; then
	convert "$1" "$3" "$4" "$5" > "$2.tmp"
	mv "$2.tmp" "$2"
else
	echo "usage: md2man.sh SOURCE OUT NAME SECTION VERSION | md2man.sh --body SOURCE" >&2
	exit 2
fi
