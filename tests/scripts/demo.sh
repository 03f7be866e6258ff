#!/usr/bin/env bash
# A server in the background, a client carrying MESSAGE to it, both outputs
# shown as they come, each line labelled; then the server is stopped by its
# pid and both outputs are compared with what the message calls for.
#
#   bash tests/scripts/demo.sh [--plain] SERVER CLIENT MESSAGE [DECODE]   (make demo MSG='...')
#
# --plain is passed on to the client (make demo PLAIN=1).  With DECODE, the
# server's whole output then goes through it, as in `./server | ./decode`,
# and must read as the pid line and the message.
#
# Exit status: 0 when both outputs are exactly as expected, 1 otherwise.
set -u
export LC_ALL=C

client_options=()
if [ "${1:-}" = --plain ]; then
	client_options=(--plain)
	shift
fi
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
	echo "usage: demo.sh [--plain] SERVER CLIENT MESSAGE [DECODE]" >&2
	exit 2
fi
server=$1 client=$2 message=$3 decoder=${4:-}
work=$(mktemp -d)
server_pid=
server_job=

cleanup()
{
	pid=${server_pid:-$server_job}
	[ -n "$pid" ] && kill "$pid" 2>/dev/null
	rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A byte of value $1 as it can be read inside a line: control characters as
# \n, \t or \xNN.
readable_code()
{
	case $1 in
	10) printf '\\n' ;;
	9) printf '\\t' ;;
	*) if (($1 < 32 || $1 >= 127)); then printf '\\x%02x' "$1"; else printf "\\x$(printf %02x "$1")"; fi ;;
	esac
}

readable()
{
	readable_code "$(printf '%d' "'$1")"
}

# The bytes of file $1 on one line, quoted, control characters escaped.
shown_file()
{
	local c
	printf '"'
	while IFS= read -r -n1 -d '' c; do readable "$c"; done < "$1"
	printf '"'
}

# The server's next digit from descriptor 3, labelled and kept, if it comes
# within $1 seconds.
label_server_digit()
{
	local d
	IFS= read -r -n1 -d '' -t "$1" -u 3 d || return 1
	printf '%s' "$d" >> "$work/server.digits"
	printf '                         -> server | %s\n' "$(readable "$d")"
}

# The client's trace on standard input: a byte, the rest of its line, then
# its seven digits, each followed by the server's digit for it, so that the
# lines keep the order of events: the client writes a digit, sends its
# signal, and the server writes the digit it received.
label_both()
{
	local c rest d i
	while IFS= read -r -n1 -d '' c; do
		IFS= read -r rest || rest="$rest (cut)"
		printf 'client | %s%s\n' "$(readable "$c")" "$rest"
		for i in 1 2 3 4 5 6 7; do
			IFS= read -r -n1 -d '' d || return 0
			if [ "$d" = 1 ]; then
				printf 'client |   %s  SIGUSR1 ->\n' "$d"
			else
				printf 'client |   %s  SIGUSR2 ->\n' "$d"
			fi
			label_server_digit 3
		done
	done
}

# n and the noun, singular or plural.
count()
{
	if [ "$1" -eq 1 ]; then printf '1 %s' "$2"; else printf '%d %ss' "$1" "$2"; fi
}

# What the client should write for the message, and the server's digits.
expected_outputs()
{
	local i c v b mask
	: > "$work/client.expected"
	: > "$work/digits.expected"
	for ((i = 0; i < ${#message}; i++)); do
		c=${message:i:1}
		v=$(printf '%d' "'$c")
		b=
		for ((mask = v; mask > 0; mask /= 2)); do b=$((mask % 2))$b; done
		printf '%s %d %s\n' "$c" "$v" "$b" >> "$work/client.expected"
		for ((mask = 64; mask > 0; mask /= 2)); do
			if ((v & mask)); then printf 1; else printf 0; fi
		done | tee -a "$work/client.expected" >> "$work/digits.expected"
	done
}

# ---------------------------------------------------------------- run

mkfifo "$work/server.fifo"
"$server" > "$work/server.fifo" &
server_job=$!
exec 3< "$work/server.fifo"
if ! IFS= read -r server_pid <&3; then
	echo "demo: the server announced no pid"
	exit 1
fi
printf 'server | %s   (its pid, announced)\n' "$server_pid"
[ "$server_pid" = "$server_job" ] || echo "demo: the server announced $server_pid but runs as $server_job"

printf '%s\n' "$server_pid" > "$work/server.out"
: > "$work/server.digits"

printf '%s' "$message" > "$work/message"
pace=
[ ${#client_options[@]} -gt 0 ] && pace=", 7 s each"
echo "demo: ./client ${client_options[*]:+${client_options[*]} }$server_pid $(shown_file "$work/message"): $(count ${#message} byte)$pace"
started=$(date +%s%N)
"$client" "${client_options[@]}" "$server_pid" "$message" | tee "$work/client.out" | label_both
client_status=${PIPESTATUS[0]}
took=$((($(date +%s%N) - started) / 1000000))

# Digits that came late or unasked for.
while label_server_digit 0.5; do :; done
exec 3<&-
stopped=$server_pid
kill "$server_pid" && wait "$server_job" 2>/dev/null
server_pid= server_job=
expected_outputs

# ---------------------------------------------------------------- report

cat "$work/server.digits" >> "$work/server.out"
seconds=$((took / 1000)).$(printf %03d $((took % 1000)))
echo "demo: client ended with status $client_status; server $stopped stopped"
if [ ${#client_options[@]} -gt 0 ]; then
	echo "demo: the message crossed in $seconds s, the plain protocol's pace: one signal a second"
elif ((took < 1000 * (${#message} > 0 ? ${#message} : 1))); then
	echo "demo: the message crossed in $seconds s: the server answered every signal and the" \
		"client sent the next bit at once (PLAIN=1: the plain protocol, one signal a second)"
else
	echo "demo: the message crossed in $seconds s, about the plain protocol's pace: the server" \
		"did not answer"
fi
echo "demo: the client wrote $(count "$(wc -c < "$work/client.out")" byte): $(shown_file "$work/client.out")"
echo "demo: the server wrote $(count "$(wc -c < "$work/server.out")" byte): $(shown_file "$work/server.out")"
if [ "$client_status" -ne 0 ]; then
	echo "demo: the client did not send the message (status $client_status)"
	exit 1
fi
differs=0
if ! cmp -s "$work/client.expected" "$work/client.out"; then
	at=$(cmp "$work/client.expected" "$work/client.out" 2>&1 | sed -n 's/.*byte \([0-9]*\).*/\1/p')
	echo "demo: the client's trace differs from what the message calls for${at:+ from byte $at on}"
	differs=1
fi
got=$(cat "$work/server.digits")
sent=$(cat "$work/digits.expected")
for ((i = 0; i < ${#sent} || i < ${#got}; i++)); do
	[ "${got:i:1}" = "${sent:i:1}" ] && continue
	byte=$((i / 7))
	printf 'demo: server digit %d (byte %d %s, bit %d): got "%s", sent "%s"\n' "$((i + 1))" "$((byte + 1))" \
		"$(readable "${message:byte:1}")" "$((6 - i % 7))" "${got:i:1}" "${sent:i:1}"
	differs=1
done
decoded=
for ((i = 0; i + 7 <= ${#got}; i += 7)); do
	decoded+=$(readable_code "$((2#${got:i:7}))")
done
echo "demo: the server's $(count ${#got} digit) read as \"$decoded\""
if [ -n "$decoder" ]; then
	printf '%s\n' "$stopped" | cat - "$work/server.digits" | "$decoder" > "$work/decoded"
	decode_status=$?
	while IFS= read -r line || [ -n "$line" ]; do
		printf 'decode | %s\n' "$line"
	done < "$work/decoded"
	if [ "$decode_status" -ne 0 ] || ! cmp -s "$work/decoded" <(printf '%s\n%s' "$stopped" "$message"); then
		echo "demo: decode (status $decode_status) did not give back the pid line and the message"
		differs=1
	fi
fi
if [ "$differs" -eq 0 ]; then
	echo "demo: both outputs are exactly what was sent"
fi
exit "$differs"
