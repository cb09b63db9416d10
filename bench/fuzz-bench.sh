#!/bin/sh
# Runs every fuzz target longer than the test command does and prints per
# target the executions per second, the total executions and the coverage
# (cov: code edges reached, ft: features).
#   bench/fuzz-bench.sh [SECONDS_PER_TARGET]     (600 s)
set -eu
exec "$(dirname "$0")/../tests/fuzz/run-fuzz.sh" "${1:-600}"
