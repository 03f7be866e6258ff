#!/usr/bin/env bash
# The figures that the docs, the manual pages' sources and the help state
# about the programs, each read where it stands and compared with the
# constant the code uses, so that a changed constant fails here until every
# text that states it says the same.  A constant is read from its definition
# in srcs/ ("NAME = 64;", "= 5s;", "= 100ms;", "= std::size_t{16} << 20;");
# a row may name the product of two ("A*B").  A text is taken with its lines
# joined, so that a figure may stand across a line's end; "help:NAME" is
# that program's --help.
#
#   figures_check.sh SOURCE_DIR BUILD_SRCS_DIR    exit status 0 when all agree
set -u
export LC_ALL=C
root=$1 programs=$2

# constant[:s]|text|words around the figure, FIG where it stands (an ERE).
# ":s" says that the constant counts seconds.
rows='
max_waiters|docs/protocol.md|Up to FIG clients wait
max_waiters|docs/protocol.md|Past FIG a client is told busy
record_piece|docs/programs.md|a message of more than FIG comes in lines of FIG,
record_piece|docs/protocol.md|a record.s line holds at most FIG of text
record_piece|man/server.md|A message of more than FIG is written in lines of FIG,
plain_idle_limit:s|docs/programs.md|no plain bit has come for FIG \(three times
plain_idle_limit:s|man/server.md|no plain bit has come for FIG,
message_limit|docs/programs.md|A message is at most FIG:
message_limit|docs/programs.md|message longer than FIG`
message_limit|docs/protocol.md|or longer than FIG:
message_limit|man/client.md|a message is at most FIG \(FIG\)
answer_patience|docs/programs.md|is asked for FIG more
answer_patience|docs/programs.md|to answer \(up to FIG\)`
answer_patience|docs/programs.md|no answer within FIG`
answer_patience|docs/protocol.md|to answer \(up to FIG\)`
answer_patience|docs/protocol.md|no answer within FIG`, and a process
answer_patience|docs/protocol.md|`...: no answer within FIG` when
answer_patience|docs/programs.md|does not answer for FIG while
answer_patience|man/client.md|or within FIG when it takes
question_tries*question_wait|docs/programs.md|does not answer within FIG is sent nothing
question_tries|docs/protocol.md|The client asks up to FIG times, waiting
question_wait|docs/protocol.md|times, waiting FIG each time
turn_wait|docs/protocol.md|it looks for its grant every FIG and asks again
turn_asks_every|docs/protocol.md|same value, every FIG of those waits
first_resend|docs/protocol.md|goes again with the same value after FIG, then every
first_resend|docs/protocol.md|is sent again as a bit is, after FIG and then every
resend_every|docs/protocol.md|then every FIG, for as long as the server.s pidfd shows it has not
resend_every|docs/protocol.md|and then every FIG, for as long as the server.s pidfd shows it there
stall_after|docs/protocol.md|A bit unanswered for longer than FIG is said once
stall_after|docs/protocol.md|unanswered for longer than FIG it is said once
answer_patience|docs/protocol.md|The client asks it again for FIG from the line
question_tries*question_wait|man/client.md|the question within FIG,
stall_after|docs/programs.md|A transfer that stalls for more than FIG says why
stall_after|docs/protocol.md|or `no answer within FIG`\), and so is
stall_after|man/client.md|A transfer that stalls for more than FIG says why
progress_after|docs/programs.md|A transfer of more than FIG shows its progress
progress_after|man/client.md|progress of a transfer longer than FIG when
plain_pace|docs/protocol.md|FIG \(the client.s `plain_pace`\)
plain_pace|man/client.md|the plain protocol, FIG and nothing asked
plain_pace|help:client|the plain protocol: kill, FIG after every signal
longest_name|docs/programs.md|A name is one to FIG bytes of letters
longest_name|man/server.md|A name is one to FIG letters,
'
figure='[0-9]+( [0-9]{3})*( ?ms| s| seconds?| MiB| bytes)?|half a second|one signal a second|one second|a second'

status=0
fail()  # WHAT
{
	echo "figures_check: $1"
	status=1
}

# The value of constant NAME as its definition in srcs/ gives it, in
# milliseconds for a duration: empty when there is none, or two.
value()  # NAME
{
	local found
	found=$(grep -rhoE "\\b$1 = [^;]+;" "$root/srcs" | sort -u)
	[ "$(printf '%s\n' "$found" | grep -c .)" -eq 1 ] || return
	printf '%s\n' "$found" | sed -E 's/^[^=]*= //; s/;$//' | awk '
		/^[0-9]+$/ { print $0; next }
		/^[0-9]+s$/ { print $0 * 1000; next }
		/^[0-9]+ms$/ { print $0 + 0; next }
		match($0, /^std::size_t\{[0-9]+\} << [0-9]+$/) {
			split($0, parts, /[{}]|<< /)
			print parts[2] * 2 ^ parts[4]
		}'
}

# A figure as the text writes it, in the constant's units.
read_figure()  # TEXT
{
	awk -v text="$1" 'BEGIN {
		n = text
		gsub(/[^0-9]/, "", n)
		if (text ~ /half a second/) print 500
		else if (text ~ /^(one signal a second|one second|a second)$/) print 1000
		else if (text ~ / ?ms$/) print n
		else if (text ~ / s$| seconds?$/) print n * 1000
		else if (text ~ / MiB$/) print n * 1048576
		else print n
	}'
}

text_of()  # FILE
{
	case $1 in
	help:*) "$programs/${1#help:}" --help ;;
	*) cat "$root/$1" ;;
	esac | tr '\n' ' ' | tr -s ' '
}

while IFS='|' read -r constant file words; do
	[ -n "$constant" ] || continue
	name=${constant%:s}
	want=1
	for factor in ${name//\*/ }; do
		v=$(value "$factor")
		[ -n "$v" ] || { fail "$factor: no single definition in srcs/ that reads as a number"; continue 2; }
		want=$((want * v))
	done
	[ "$constant" = "$name" ] || want=$((want * 1000))
	pattern=${words//FIG/($figure)}
	found=$(text_of "$file" | grep -oE "$pattern")
	if [ -z "$found" ]; then
		fail "$file: no \"$words\""
		continue
	fi
	# Each figure of each place found, in order.
	while read -r place; do
		rest=$place
		for _ in $(seq "$(grep -o FIG <<< "$words" | wc -l)"); do
			shown=$(grep -oE "$figure" <<< "$rest" | head -n 1)
			got=$(read_figure "$shown")
			[ "$got" = "$want" ] || fail "$file: \"$place\" says $shown; $name is $want"
			rest=${rest#*"$shown"}
		done
	done <<< "$found"
done <<< "$rows"
[ "$status" -eq 0 ] && echo "figures_check: every figure agrees with its constant"
exit "$status"
