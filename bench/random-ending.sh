#!/usr/bin/env bash
# A hundred calls through the real program, each ended by the far end at a
# random moment (page load, script dialog, download, upload); prints calls,
# crashes, hangs, partial files, and descriptors and resident memory after
# calls 1, 10 and 100. A crash ends the run; this script reports it.
# Usage: bench/random-ending.sh [build dir]; QUORBEL_BENCH_SEED, QUORBEL_BENCH_CALLS
set -euo pipefail
BUILD=${1:-build}
cmake --build "$BUILD" --target quorbel-pbxsim random_ending_bench -j2 >/dev/null
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
xvfb-run -a "$BUILD/bin/random_ending_bench" >"$out" 2>/dev/null || status=$?
grep -E '^(seed|call|after|calls)' "$out" || true
if ! grep -q '^calls ' "$out"; then
    echo "crashes 1 (exit status $status), after: $(grep -E '^(call|after)' "$out" | tail -1)"
fi
