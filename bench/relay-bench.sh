#!/bin/sh
# Prints the relay's throughput in both directions at 64 kbit/s and with the
# line unlimited, the time a browser engine needs for the PBX's start page
# against the bound its bytes give at the line rate (first load of a call,
# and the same page again within the call), and the bytes of its requests;
# the start page on a redial of the same number, with the profile the first
# call left kept, against the first call's, and which answers crossed again;
# the memory with ten numbers' profiles kept (this process and the engine's);
# then a page of six exchanges from Debian's lighttpd behind the simulator,
# from a server that keeps its connections (idle 60 s) and from one that
# closes after each answer, each against its line bound, with the goal.
# Usage: bench/relay-bench.sh [build dir] [relay_bench options]
#   options: --body BYTES (256 KB) --large BYTES (8 MB) --loads N (2) --no-browser
#            --unlimited-only; --show-requests (the engine's request heads);
#            --nodelay (experiment: Nagle off on the CAPI library's connection)
set -e
BUILD=${1:-build}
[ $# -gt 0 ] && shift
cmake --build "$BUILD" --target quorbel-pbxsim relay_bench webserver_bench -j2 >/dev/null
# The browser engine runs offscreen, without GPU, and without its sandbox
# when run as root (the sandbox refuses root).
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-"qt.webenginecontext.info=false"}
"$BUILD/bin/relay_bench" "$@"
echo
if [ -x /usr/sbin/lighttpd ]; then
    "$BUILD/bin/webserver_bench" --idle 60
else
    echo "lighttpd is not installed (apt-get install lighttpd): no web-server page"
fi
