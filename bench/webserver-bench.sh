#!/bin/sh
# Prints the time a page of six exchanges needs from Debian's lighttpd behind
# the PBX simulator at 64 kbit/s, through the relay, against the time its
# bytes need on the line: once with the server keeping its connections open,
# once with the server closing after every answer.
# Usage: bench/webserver-bench.sh [build dir] [--idle SECONDS]
#   --idle: the server's keep-alive idle time (default 5, lighttpd's own)
set -e
BUILD=${1:-build}
[ $# -gt 0 ] && shift
cmake --build "$BUILD" --target quorbel-pbxsim webserver_bench -j2 >/dev/null
exec "$BUILD/bin/webserver_bench" "$@"
