#!/usr/bin/env bash
# Fails when a file includes from a room it may not see: the browser knows
# nothing of the shell or of the call behind its pages, and the rooms that
# build and test without a display know nothing of either.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

status=0
# forbid ROOM INCLUDED...: no file of ROOM includes from the INCLUDED rooms.
forbid() {
    local room=$1
    shift
    local pattern
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($(IFS='|'; echo "$*"))/"
    local found
    if found=$(grep -rnE "$pattern" "$room" --include='*.cpp' --include='*.h' --include='*.in'); then
        echo "$room/ includes from a room it may not see:" >&2
        echo "$found" >&2
        status=1
    fi
}

forbid browser app gateway capi isdn platform
for room in gateway capi isdn platform call; do
    forbid "$room" app browser
done
# The command for scripts links no display, no simulator and no test support.
forbid call sim tests
exit $status
