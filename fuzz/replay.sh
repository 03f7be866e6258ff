#!/usr/bin/env bash
# Replays fuzz_printf's inputs through the library of another revision and
# through the one in this tree, and compares every byte written and every
# result, input by input: a change meant to keep kiv_printf's behaviour must
# leave them identical.
#   fuzz/replay.sh REVISION [CORPUS_DIR...]
# The corpus defaults to fuzz/corpus/printf and build-fuzz/corpus/printf,
# the inputs that make fuzz has grown.
set -euo pipefail
cd "$(dirname "$0")/.."

revision=${1:?usage: fuzz/replay.sh REVISION [CORPUS_DIR...]}
shift
dirs=("$@")
[ ${#dirs[@]} -gt 0 ] || dirs=(fuzz/corpus/printf build-fuzz/corpus/printf)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/old"
git archive "$revision" libkiv | tar -x -C "$work/old"
# A revision before kiv_internal.h declares the engine in libkiv.h.
internal=$work/old/libkiv/srcs/kiv_internal.h
[ -e "$internal" ] || echo '#include "libkiv.h"' >"$internal"
cxx=${CXX:-g++}
build() {  # build LIBRARY_ROOT OUTPUT
	"$cxx" -std=c++20 -O1 -w -I"$1/libkiv/includes" -I"$1/libkiv/srcs" fuzz/printf_replay.cpp \
		$(find "$1/libkiv/srcs" -name '*.cpp') -o "$2"
}
build "$work/old" "$work/replay_old"
build . "$work/replay_new"

inputs=()
for dir in "${dirs[@]}"; do
	[ -d "$dir" ] && while IFS= read -r -d '' f; do inputs+=("$f"); done \
		< <(find "$dir" -type f -print0 | sort -z)
done
"$work/replay_old" "${inputs[@]}" >"$work/old.out"
"$work/replay_new" "${inputs[@]}" >"$work/new.out"
calls=$(grep -c -a '^=> ' "$work/new.out" || true)
if cmp -s "$work/old.out" "$work/new.out"; then
	echo "replay: ${#inputs[@]} inputs, $calls calls, $(wc -c <"$work/new.out") bytes: identical to $revision"
else
	echo "replay: what ${#inputs[@]} inputs write differs from $revision; the first differences:"
	diff -a "$work/old.out" "$work/new.out" | head -40
	exit 1
fi
