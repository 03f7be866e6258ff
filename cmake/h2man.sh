#!/usr/bin/env bash
# Turns a public header into a manual page of what it declares, so that the
# page and the header's comments are one text: written as markdown, then
# made roff by md2man.sh.  The header has the shape of
# libkiv.h: a first comment whose first sentence ("libkiv: what it holds.")
# names the page and whose rest describes it; then groups, each opened by a
# comment followed by a blank line ("Numbers.", or "Output, what holds for
# all of it."), of declarations, each after the comment that describes it
# (one comment may describe several, written together) or after none.
# Preprocessor lines and extern "C" braces are passed over.
#
#   h2man.sh HEADER OUT NAME VERSION     the page NAME(3) of HEADER
#   h2man.sh --names HEADER              the functions it declares, one a line
set -euo pipefail

parse()  # HEADER: one record a line, fields apart by tabs (below)
{
	# intro TEXT | group TEXT | entry TEXT | declaration NAME TEXT, where a
	# \036 in TEXT parts the paragraphs of a comment.
	awk '
function flush_comment(kind) {
	if (comment != "")
		print kind "\t" comment
	comment = ""
}
function squeeze(text) {
	gsub(/[ \t]+/, " ", text)
	sub(/^ /, "", text)
	sub(/ $/, "", text)
	return text
}
/^[ \t]*\/\*/ && !in_comment {
	in_comment = 1
	comment = ""
	sub(/^[ \t]*\/\*+ ?/, "")
}
in_comment {
	line = $0
	closed = sub(/\*\/.*/, "", line)
	sub(/^[ \t]*\* ?/, "", line)
	if (line == "")
		comment = comment == "" ? "" : comment "\036"
	else
		comment = comment (comment == "" || comment ~ /\036$/ ? "" : " ") squeeze(line)
	if (closed) {
		in_comment = 0
		# The first comment is the introduction; then a comment is a
		# group when a blank line follows it, an entry when code does.
		if (!seen_intro) {
			flush_comment("intro")
			seen_intro = 1
		} else
			pending = 1
	}
	next
}
/^[ \t]*$/ {
	if (pending)
		flush_comment("group")
	pending = 0
	# A declaration after a blank line has no comment of its own.
	described = 0
	next
}
/^[ \t]*#/ || /^[ \t]*(extern "C" *\{|\}) *$/ {
	next
}
{
	if (pending)
		flush_comment("entry")
	else if (!described && declaration == "")
		print "entry\t"
	pending = 0
	described = 1
	declaration = declaration == "" ? squeeze($0) : declaration " " squeeze($0)
	if (declaration !~ /;$/)
		next
	sub(/[ \t]*[A-Z_]+\([^()]*\);$/, ";", declaration)
	name = declaration
	sub(/[ \t]*\(.*/, "", name)
	sub(/.*[ *]/, "", name)
	print "declaration\t" name "\t" declaration
	declaration = ""
}
' "$1"
}

if [ $# -eq 2 ] && [ "$1" = --names ]; then
	parse "$2" | awk -F '\t' '$1 == "declaration" { print $2 }'
	exit
fi
if [ $# -ne 4 ]; then
	echo "usage: h2man.sh HEADER OUT NAME VERSION | h2man.sh --names HEADER" >&2
	exit 2
fi
header=$1 out=$2 name=$3 version=$4

# The page as markdown, which md2man.sh turns into roff as every page.
page=$(mktemp)
trap 'rm -f "$page"' EXIT
parse "$header" | awk -F '\t' -v name="$name" -v include="$(basename "$header")" '
# A comment, its paragraphs apart by blank lines of the comment.
function paragraphs(text,    list, n, i) {
	n = split(text, list, /\036+/)
	for (i = 1; i <= n; i++)
		printf "%s\n\n", list[i]
}
function capital(text) {
	return toupper(substr(text, 1, 1)) substr(text, 2)
}
$1 == "intro" {
	what = $2
	rest = ""
	if (match(what, /\.( |\036)/)) {
		rest = substr(what, RSTART + 2)
		what = substr(what, 1, RSTART)
	}
	sub(/^[^ :]+: /, "", what)
	sub(/\.$/, "", what)
	sub(/^\036+/, "", rest)
	intro = rest
	next
}
$1 == "group" {
	groups[++group_count] = $2
	next
}
$1 == "entry" {
	entry_count++
	texts[entry_count] = $2
	group_of[entry_count] = group_count
	next
}
$1 == "declaration" {
	declarations[++declaration_count] = $3
	group_of_declaration[declaration_count] = group_count
	shown[entry_count] = shown[entry_count] (shown[entry_count] == "" ? "" : "\n") $3
	next
}
# An entry as rows of a table: each declaration a term, the comment under
# the last.
function rows(declared, text,    list, n, i) {
	n = split(declared, list, /\n/)
	for (i = 1; i <= n; i++)
		printf "| `%s` | %s |\n", list[i], i == n ? text : ""
}
END {
	printf "# %s\n\n`%s`: %s.\n\n## Synopsis\n\n    #include <%s>\n", name, name, what, include
	for (i = 1; i <= declaration_count; i++) {
		if (i == 1 || group_of_declaration[i] != group_of_declaration[i - 1])
			print ""
		print "    " declarations[i]
	}
	printf "\n## Description\n\n"
	if (intro != "")
		paragraphs(intro)
	group = 0
	for (i = 1; i <= entry_count; i++) {
		if (shown[i] == "")
			continue
		while (group < group_of[i]) {
			heading = groups[++group]
			rest = ""
			if (match(heading, /[,:.]( |$)/)) {
				rest = capital(substr(heading, RSTART + 2))
				heading = substr(heading, 1, RSTART - 1)
			}
			printf "\n### %s\n\n", heading
			if (rest != "")
				paragraphs(rest)
			printf "|  |  |\n|---|---|\n"
		}
		rows(shown[i], texts[i])
	}
	printf "\n## See also\n\n**kiv_printf**(3)\n"
}
' > "$page"
bash "$(dirname "$0")/md2man.sh" "$page" "$out" "$name" 3 "$version"
