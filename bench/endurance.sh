#!/bin/sh
# Makes 100 calls in a row through the program's relay (bridge, connection
# control and relay dispatch on libcapi20) against the PBX simulator on an
# unlimited line, each with the start page, a 200 KB transfer and a hang-up,
# and prints the process's file descriptors, threads and resident memory after
# calls 1, 10 and 100. From call 10 to call 100 nothing should grow (a few
# hundred KB of RSS are noise). It asserts nothing. It runs no browser
# engine: the memory with ten numbers' browser profiles kept is a figure of
# bench/relay-bench.sh.
# Usage: bench/endurance.sh [build dir] [--calls N] [--bytes B]
set -e
BUILD=${1:-build}
[ $# -gt 0 ] && shift
cmake --build "$BUILD" --target quorbel-pbxsim endurance_bench -j2 >/dev/null
exec "$BUILD/bin/endurance_bench" "$@"
