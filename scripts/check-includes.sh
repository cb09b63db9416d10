#!/usr/bin/env bash
# Fails when a file includes from a room that its row of the README's layout
# table does not name under "May include from". The table is the only rule:
# a room that gets a row there is checked from then on, and a folder of
# sources without a row fails until it has one.
#
# A quoted include is looked up beside the including file first, as the
# compiler does, so "../gateway/X.h" counts as gateway/ wherever it is
# written; otherwise its first folder names the room.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

sources=$(mktemp)
trap 'rm -f "$sources"' EXIT
# The tracked files and the new ones not yet added; never the build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard
else
    find . -path './build*' -prune -o -type f -print | sed 's|^\./||'
fi | grep -E '\.(c|cc|cpp|h|hpp)(\.in)?$' | sort -u >"$sources"

# shellcheck disable=SC2016 # the backticks are the table's, not the shell's
if ! xargs -d '\n' awk -v sources="$sources" '
# The backticked folder names of a table cell, without their slash.
function folders(cell, out,    n, name) {
    n = 0
    while (match(cell, /`[^`]*\/`/)) {
        name = substr(cell, RSTART + 1, RLENGTH - 3)
        out[++n] = name
        cell = substr(cell, RSTART + RLENGTH)
    }
    return n
}

# path with "." and ".." taken out; a path that leaves the tree keeps a
# leading "..", which names no room.
function normal(path,    parts, n, i, kept, k, result) {
    n = split(path, parts, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == ".." && k > 0 && kept[k] != "..") { k--; continue }
        kept[++k] = parts[i]
    }
    result = ""
    for (i = 1; i <= k; i++) result = result (i > 1 ? "/" : "") kept[i]
    return result
}

function room_of(path,    slash) {
    slash = index(path, "/")
    return slash ? substr(path, 1, slash - 1) : ""
}

# allowed[room, other] from each row: "every room" (less those after "but"),
# the rooms named, or "nothing".
function read_rules(    room, cell, n, names, i, other) {
    if (nrooms == 0) {
        print "README.md: no layout table with a \"May include from\" column" > "/dev/stderr"
        failed = 1
        exit
    }
    for (room in rule) {
        cell = rule[room]
        delete names
        n = folders(cell, names)
        if (cell ~ /^[ \t]*every room/) {
            for (other in isroom) allowed[room, other] = 1
            for (i = 1; i <= n; i++) delete allowed[room, names[i]]
        } else if (n > 0) {
            for (i = 1; i <= n; i++) {
                if (!(names[i] in isroom)) {
                    printf "README.md: the row of %s/ names %s/, which has no row\n", room, names[i] > "/dev/stderr"
                    failed = 1
                }
                allowed[room, names[i]] = 1
            }
        } else if (cell !~ /^[ \t]*nothing[ \t]*$/) {
            printf "README.md: the row of %s/ says neither rooms nor \"nothing\": %s\n", room, cell > "/dev/stderr"
            failed = 1
        }
        allowed[room, room] = 1
    }
    rules_read = 1
}

BEGIN {
    while ((getline line < sources) > 0) exists[line] = 1
    close(sources)
}

FILENAME == "README.md" {
    if ($0 ~ /^## /) in_layout = ($0 ~ /^## Layout[ \t]*$/)
    if (!in_layout || $0 !~ /^\|/) next
    ncells = split($0, cells, "|")
    if (cells[2] ~ /^[ \t-]*$/ || cells[4] ~ /[Mm]ay include from/) next
    gsub(/^[ \t]+|[ \t]+$/, "", cells[4])
    n = folders(cells[2], names)
    for (i = 1; i <= n; i++) {
        rule[names[i]] = cells[4]
        isroom[names[i]] = 1
        nrooms++
    }
    next
}

FNR == 1 && !rules_read { read_rules() }

FNR == 1 {
    room = room_of(FILENAME)
    if (!(room in isroom) && !(room in unlisted)) {
        unlisted[room] = 1
        printf "%s: the folder %s/ has no row in the README'"'"'s layout table\n", FILENAME, room > "/dev/stderr"
        failed = 1
    }
}

/^[ \t]*#[ \t]*include[ \t]*["<]/ {
    line = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    quoted = substr(line, 1, 1) == "\""
    line = substr(line, 2)
    if (quoted) sub(/".*$/, "", line)
    else sub(/>.*$/, "", line)
    target = normal(line)
    if (quoted) {
        beside = FILENAME
        sub(/[^\/]*$/, "", beside)
        beside = normal(beside line)
        if (line ~ /^\.\.?\// || (beside in exists)) target = beside
    }
    other = room_of(target)
    if (!(other in isroom) || (room in unlisted) || allowed[room, other]) next
    printf "%s:%d: %s/ may not include from %s/ (README: \"%s\"): %s\n", FILENAME, FNR, room, other, rule[room], $0 > "/dev/stderr"
    failed = 1
}

END {
    if (!rules_read && !failed) read_rules()
    exit failed
}
' README.md <"$sources"; then
    exit 1
fi
