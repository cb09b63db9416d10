#!/usr/bin/env bash
# The include check on a small tree of its own under the project's README:
# one file per room that includes only what its row allows passes; a bad
# include planted in a room, written plainly, with <>, or relative to the
# file, fails and names the file; so does a folder without a row.
set -euo pipefail
top=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rooms="app browser gateway capi isdn platform res sim tests bench"
make_tree() {
    local room
    rm -rf "$work/tree"
    mkdir -p "$work/tree/scripts"
    cp "$top/scripts/check-includes.sh" "$work/tree/scripts/"
    cp "$top/README.md" "$work/tree/"
    for room in $rooms; do
        mkdir -p "$work/tree/$room"
        printf '#pragma once\n' >"$work/tree/$room/Own.h"
        printf '#include "%s/Own.h"\n#include <vector>\n' "$room" >"$work/tree/$room/Piece.cpp"
    done
}

failures=0
# expect pass|fail ROOM LINE: the check on the tree with LINE added to a file of ROOM.
expect() {
    local want=$1 room=$2 line=$3
    make_tree
    mkdir -p "$work/tree/$room"
    printf '%s\n' "$line" >"$work/tree/$room/Planted.cpp"
    local got=pass
    "$work/tree/scripts/check-includes.sh" >"$work/out" 2>&1 || got=fail
    if [ "$got" != "$want" ]; then
        echo "FAILED: $room/ with '$line': expected $want, got $got" >&2
        sed 's/^/    /' "$work/out" >&2
        failures=$((failures + 1))
    elif [ "$want" = fail ] && ! grep -q "$room/Planted.cpp" "$work/out"; then
        echo "FAILED: $room/ with '$line' failed without naming the file:" >&2
        sed 's/^/    /' "$work/out" >&2
        failures=$((failures + 1))
    fi
}

make_tree
if ! "$work/tree/scripts/check-includes.sh" >"$work/out" 2>&1; then
    echo "FAILED: the clean tree does not pass:" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
fi

# What the table allows.
expect pass app '#include "gateway/Own.h"'
expect pass app '#include "browser/Own.h"'
expect pass browser '#include "res/Own.h"'
expect pass gateway '#include "../res/Own.h"'
expect pass isdn '#include "Own.h"'
expect pass sim '#include "isdn/Own.h"'
expect pass sim '#include <capi/Own.h>'
expect pass tests '#include "sim/Own.h"'
expect pass bench '#include "app/Own.h"'
expect pass res '#include <QString>'

# What it does not.
expect fail app '#include "sim/Own.h"'
expect fail browser '#include "app/Own.h"'
expect fail browser '#include "platform/Own.h"'
expect fail gateway '#include "browser/Own.h"'
expect fail gateway '#include "../app/Own.h"'
expect fail capi '#include <isdn/Own.h>'
expect fail isdn '#include "gateway/Own.h"'
expect fail platform '  #  include "capi/Own.h"'
expect fail res '#include "platform/Own.h"'
expect fail res '#include "./../res/../platform/Own.h"'
expect fail sim '#include "res/Own.h"'
expect fail sim '#include "../gateway/Own.h"'
expect fail sim '#include "platform/Own.h"'
expect fail newroom '#include <vector>'

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed" >&2
    exit 1
fi
echo "every case as expected"
