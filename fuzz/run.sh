#!/usr/bin/env bash
# Builds the fuzz targets with clang++ into build-fuzz/ and runs each of them
# for SECONDS (all at once, one process each) from its seeds in
# fuzz/corpus/NAME/.  New inputs go to build-fuzz/corpus/NAME/, a crashing
# input to build-fuzz/crashes/, each target's log to build-fuzz/logs/.
# Without clang++ and its libFuzzer runtime it says so and does nothing.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build-fuzz
per_input=10   # seconds one input may take before it counts as a hang

if ! command -v clang++ >/dev/null 2>&1; then
	echo "fuzz: skipped, no clang++ (Debian packages clang and libclang-rt-14-dev)"
	exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' \
	>"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
	echo "fuzz: skipped, clang++ has no libFuzzer runtime (Debian package libclang-rt-14-dev)"
	exit 0
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
	generator=$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja" || true)
	# shellcheck disable=SC2086
	cmake -S fuzz -B "$build" $generator -DCMAKE_CXX_COMPILER=clang++ -DKIV_WERROR=ON >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

mkdir -p "$build/crashes" "$build/logs"
names=()
pids=()
for target in "$build"/fuzz_*; do
	[ -f "$target" ] && [ -x "$target" ] || continue
	name=${target##*/fuzz_}
	names+=("$name")
	mkdir -p "$build/corpus/$name"
	"$target" -max_total_time="$seconds" -timeout="$per_input" -print_final_stats=1 \
		-artifact_prefix="$build/crashes/$name-" \
		"$build/corpus/$name" "fuzz/corpus/$name" >"$build/logs/$name.log" 2>&1 &
	pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
	name=${names[$i]}
	log="$build/logs/$name.log"
	if wait "${pids[$i]}"; then
		runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
		echo "fuzz_$name: $runs executions in $seconds s, no failure"
	else
		echo "fuzz_$name: FAILED, the end of $log:"
		tail -n 40 "$log"
		failed=1
	fi
done
exit "$failed"
