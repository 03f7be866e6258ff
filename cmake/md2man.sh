#!/usr/bin/env bash
# Turns markdown into a manual page: the one writer of roff, and its one
# escape, for every page.  docs/format.md and docs/protocol.md are pages as
# they are, so that a page and its web form are one text; man.sh and h2man.sh
# write the others' markdown.  The markdown is the plain kind those use: a "#"
# title, a first paragraph, then "##" sections of paragraphs ("###"
# subsections), "- " lists, code indented four blanks, **bold** and `code` (in
# bold), and tables, each of which becomes a list of its rows ("header: cell"
# a line, the cell alone under an empty header).  A first paragraph "`NAME`,
# `NAME`: what they do" is the NAME line; any other gives NAME, the title as
# what it is, and begins the DESCRIPTION.  What comes between the first
# paragraph and the first section, and every quoted paragraph ("> "), is for
# the web only: the place for what only a reader of the source tree has.
#
# A link [text](target) reads as its text, and where KIV_MAN_PAGES maps the
# target's file to pages ("format.md=kiv_printf(3);programs.md=kiv-client(1),
# kiv-server(1)"), as those pages: in place of a text that is a file name,
# after any other; a page without a "See also" section gets one of them.
#
#   md2man.sh SOURCE OUT NAME SECTION VERSION    the page
#   md2man.sh --names SOURCE                     the names of its NAME line,
#                                                one a line
set -euo pipefail

convert()  # SOURCE NAME SECTION VERSION: the roff on stdout
{
	awk -v name="$2" -v section="$3" -v version="$4" "$names_line"'
function escape(text) {
	gsub(/\\/, "\\e", text)
	gsub(/-/, "\\-", text)
	return text
}
# A page "name(section)" with its name marked \001 ... \002 until escaped,
# then made bold by bold_pages.
function marked(page) {
	sub(/\(/, "\002(", page)
	return "\001" page
}
# The pages of a link target ("../docs/protocol.md#the-question"), their
# names marked; empty for a target without pages.
function pages_of(target,    file, list, n, i, out, page) {
	file = target
	sub(/#.*/, "", file)
	sub(/.*\//, "", file)
	if (!(file in pages))
		return ""
	n = split(pages[file], list, /,/)
	out = ""
	for (i = 1; i <= n; i++) {
		page = list[i]
		if (!(page in referred)) {
			referred[page] = 1
			references[++reference_count] = page
		}
		out = out (i > 1 ? ", " : "") marked(page)
	}
	return out
}
function bold_pages(text) {
	gsub(/\001/, "\\fB", text)
	gsub(/\002/, "\\fR", text)
	return text
}
function line_start(text) {
	return text ~ /^[.\047]/ ? "\\&" text : text
}
# Inline markdown: `code` in bold, [text](link) as its text and pages.
function inline(text,    out, link, at, target, refs, plain) {
	out = ""
	while (match(text, /\[[^]]*\]\([^)]*\)/)) {
		link = substr(text, RSTART, RLENGTH)
		at = link
		sub(/\]\(.*/, "", at)
		sub(/^\[/, "", at)
		target = link
		sub(/^[^]]*\]\(/, "", target)
		sub(/\)$/, "", target)
		refs = pages_of(target)
		plain = at
		gsub(/`/, "", plain)
		if (refs != "")
			at = plain ~ /\.md$/ ? refs : at " (" refs ")"
		out = out substr(text, 1, RSTART - 1) at
		text = substr(text, RSTART + RLENGTH)
	}
	text = bold_pages(escape(out text))
	while (match(text, /\*\*[a-z][a-z0-9_\\-]*\*\*/))
		text = substr(text, 1, RSTART - 1) "\\fB" substr(text, RSTART + 2, RLENGTH - 4) \
			"\\fR" substr(text, RSTART + RLENGTH)
	out = ""
	# A `code` span may go on to the next line: bold holds until it ends.
	while (match(text, /`/)) {
		in_code = !in_code
		out = out substr(text, 1, RSTART - 1) (in_code ? "\\fB" : "\\fR")
		text = substr(text, RSTART + 1)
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
	if (in_code)
		print "\\fR"
	in_code = 0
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
	n = split(ENVIRON["KIV_MAN_PAGES"], entries, /;/)
	for (i = 1; i <= n; i++) {
		split(entries[i], pair, /=/)
		pages[pair[1]] = pair[2]
	}
	state = "preamble"
	fresh = 1
	printf ".TH %s %s \"\" \"libkiv %s\" \"libkiv Manual\"\n", toupper(escape(name)), section, version
}
/^>/ {
	next
}
state == "preamble" {
	if (/^# /) {
		heading = substr($0, 3)
		next
	}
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
		if (names_line(title)) {
			names = title
			sub(/: .*/, "", names)
			what = substr(title, length(names) + 3)
			sub(/\.$/, "", what)
			gsub(/`/, "", names)
			gsub(/`/, "", what)
			printf ".SH NAME\n%s \\- %s\n", escape(names), escape(what)
		} else {
			printf ".SH NAME\n%s \\- %s\n", escape(name), escape(tolower(substr(heading, 1, 1)) substr(heading, 2))
			print ".SH DESCRIPTION"
			print inline(title)
		}
		state = "section"
	}
	heading = $0
	sub(/^#+ /, "", heading)
	if (/^## /) {
		heading = toupper(escape(heading))
		if (heading == "SEE ALSO")
			see_also = 1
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
		if (cell[i] != "")
			printf "%s%s\n", (i > 2 ? ".br\n" : ""), inline((header[i] != "" ? header[i] ": " : "") cell[i])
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
	if (!see_also && reference_count > 0) {
		print ".SH \"SEE ALSO\""
		for (i = 1; i <= reference_count; i++)
			printf "%s%s\n", bold_pages(escape(marked(references[i]))), i < reference_count ? "," : ""
	}
}
' "$1"
}

# The first paragraph "`NAME`, `NAME`: what they do" names the page.
names_line='function names_line(text) { return text ~ /^`[^`]+`(, *`[^`]+`)*: / }'

names()  # SOURCE: the names of its NAME line, one a line
{
	awk "$names_line"'
/^# / || (/^$/ && paragraph == "") { next }
/^$/ { exit }
{ paragraph = paragraph == "" ? $0 : paragraph " " $0 }
END {
	if (!names_line(paragraph))
		exit
	sub(/: .*/, "", paragraph)
	n = split(paragraph, list, /, */)
	for (i = 1; i <= n; i++) {
		gsub(/`/, "", list[i])
		print list[i]
	}
}
' "$1"
}

if [ $# -eq 2 ] && [ "$1" = --names ]; then
	names "$2"
elif [ $# -eq 5 ]; then
	convert "$1" "$3" "$4" "$5" > "$2.tmp"
	mv "$2.tmp" "$2"
else
	echo "usage: md2man.sh SOURCE OUT NAME SECTION VERSION | md2man.sh --names SOURCE" >&2
	exit 2
fi
