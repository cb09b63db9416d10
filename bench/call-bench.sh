#!/bin/sh
# Prints the figures of quorbel-call against the PBX simulator through the
# real libcapi20: a 1 MB download through quorbel-call and curl at 64 kbit/s
# against the line's rate (the goal is at least 99 %), the time from the
# start to the call being up (to COMMAND running) against the simulator's
# dial delay, and the resident memory of quorbel-call against that of the
# headless relay in the benchmark programs (one call, 1 MB, no browser). It
# asserts nothing.
# Usage: bench/call-bench.sh [build dir] [--runs N (5)]
set -e
BUILD=${1:-build}
[ $# -gt 0 ] && shift
RUNS=5
[ "$1" = "--runs" ] && RUNS=$2
command -v curl >/dev/null || { echo "curl is missing"; exit 1; }
cmake --build "$BUILD" --target quorbel-pbxsim quorbel-call endurance_bench sim_rate -j2 >/dev/null
BIN=$(cd "$BUILD/bin" && pwd)
RATE=64000
DELAY=800
BYTES=1048576

work=$(mktemp -d)
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"
"$BIN/quorbel-pbxsim" --port 0 --rate $RATE --dial-delay $DELAY >"$work/sim.port" 2>/dev/null &
sim=$!
# The simulator says its port once it listens; it has no other signal.
tries=300
while [ ! -s "$work/sim.port" ] && [ $tries -gt 0 ]; do sleep 0.1; tries=$((tries - 1)); done
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export QUORBEL_CAPI="rcapi:127.0.0.1:$(head -n 1 "$work/sim.port")"

now() { date +%s.%N; }

echo "quorbel-call against the simulator at $RATE bit/s, dial delay $DELAY ms"
echo
echo "1 MB download through quorbel-call and curl:"
start=$(now)
"$BIN/quorbel-call" --quiet 0301234 -- sh -c '
    curl -sS --fail -o /dev/null -w "%{size_download} %{time_total}\n" \
        "$QUORBEL_URL/daten?groesse='$BYTES'" &&
    grep -E "VmRSS|VmHWM" /proc/$PPID/status' >"$work/download.out"
end=$(now)
read -r size seconds <"$work/download.out"
rss=$(awk '/VmRSS/ {print $2}' "$work/download.out")
hwm=$(awk '/VmHWM/ {print $2}' "$work/download.out")
awk -v size="$size" -v t="$seconds" -v rate=$RATE -v s="$start" -v e="$end" 'BEGIN {
    whole = e - s
    bits = size * 8 / t
    printf "  %d bytes in %.2f s: %.0f bit/s, %.1f %% of the line (goal: 99 %%)\n", size, t, bits, 100 * bits / rate
    printf "  the whole run, dial and clearing included: %.2f s\n", whole
}'
# The line as the simulator paces it, without the relay, on this machine
# now: a loaded machine wakes the simulator late and slows the line itself.
"$BIN/sim_rate" $RATE | sed 's/^/  the simulator alone: /'
echo
echo "From the start to the call up (COMMAND running), $RUNS runs:"
i=0
while [ $i -lt "$RUNS" ]; do
    start=$(now)
    up=$("$BIN/quorbel-call" --quiet 0301234 -- date +%s.%N)
    awk -v s="$start" -v u="$up" -v d=$DELAY 'BEGIN {
        ms = (u - s) * 1000
        printf "  %6.0f ms, %4.0f ms beyond the dial delay\n", ms, ms - d
    }'
    i=$((i + 1))
done
echo
echo "Resident memory:"
echo "  quorbel-call at the end of the 1 MB download: $rss KB (peak $hwm KB)"
relay=$("$BIN/endurance_bench" --calls 1 --bytes $BYTES | awk 'NF == 4 && $1 == "1" {print $4}')
echo "  headless relay, one call with 1 MB (bench/endurance.sh, RSS): $relay KB"
