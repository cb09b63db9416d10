#!/bin/sh
# Builds the fuzz targets with clang in a build folder of its own and runs
# each for the given time from its seeds in tests/fuzz/corpus/<target>/;
# prints per target the executions per second, the total executions and the
# coverage; exits non-zero when a fuzzer finds a fault.
#   tests/fuzz/run-fuzz.sh [SECONDS_PER_TARGET]     (15 s)
# The seeds in the tree stay as they are: each run grows a copy of them, and
# the input of a fault is written to a temporary folder that is named.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/fuzz"
seconds="${1:-${FUZZ_SECONDS:-15}}"

# Target and the longest input it is given: room past the 16 KiB head bound
# for the HTTP parsers, a few messages or records for the others.
targets="fuzz_dispatch:512 fuzz_frame_check:64 fuzz_request_head:20000
fuzz_relay_dispatch:1024 fuzz_status_page:8192 fuzz_sim_framer:4096 fuzz_sim_capi:4096
fuzz_sim_http_request:20000 fuzz_webserver_front:4096"

cmake -S "$root" -B "$build" -DQUORBEL_GUI=OFF -DQUORBEL_TESTS=OFF -DQUORBEL_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
names=$(for entry in $targets; do printf '%s ' "${entry%%:*}"; done)
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $names

work=$(mktemp -d)
failed=0
printf '%-24s %12s %14s %8s %8s\n' target "exec/s" executions cov ft
for entry in $targets; do
    name=${entry%%:*}
    corpus="$work/$name/corpus"
    mkdir -p "$corpus"
    cp "$root/tests/fuzz/corpus/$name/"* "$corpus/"
    log="$work/$name/log"
    # A target that does not end well after its time hangs: that fails too.
    if ! timeout --kill-after=10 "$((seconds + 120))" "$build/tests/fuzz/$name" -max_total_time="$seconds" -max_len="${entry#*:}" \
        -timeout=10 -print_final_stats=1 -artifact_prefix="$work/$name/" "$corpus" \
        >"$log" 2>&1; then
        failed=1
        tail -n 40 "$log" >&2
        echo "$name found a fault; its input is in $work/$name/" >&2
    fi
    stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    printf '%-24s %12s %14s %8s %8s\n' "$name" "$(stat average_exec_per_sec)" \
        "$(stat number_of_executed_units)" "$(echo "$coverage" | cut -d' ' -f2)" \
        "$(echo "$coverage" | cut -d' ' -f4)"
done
[ "$failed" -eq 0 ] && rm -rf "$work"
exit "$failed"
