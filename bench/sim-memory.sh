#!/bin/sh
# Prints the PBX simulator's resident memory while programs ask for the
# largest measurement page and never read the answer.
# Usage: bench/sim-memory.sh [build dir] [readers ...]
set -e
BUILD=${1:-build}
[ $# -gt 0 ] && shift
READERS=${*:-1 4}
cmake --build "$BUILD" --target quorbel-pbxsim sim_memory -j2 >/dev/null
for readers in $READERS; do
    "$BUILD/bin/sim_memory" "$readers"
done
