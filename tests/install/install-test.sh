#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and starts the installed program
# from a folder that has nothing to do with it, against the installed PBX
# simulator: the status page comes from the installed template (its marker
# "Datei"; the compiled-in copy says "eingebaut"), and a call from the command
# line brings up the PBX's start page. A copy of the executable alone shows
# the compiled-in template, and without a CAPI server it says why, on the page
# and on stderr. The browser is watched through the engine's
# remote debugging list of pages.
#   install-test.sh BUILD_DIR PROGRAM_VERSION
set -euo pipefail
build=$1
version=$2
skip=77

command -v curl >/dev/null || { echo "curl is missing"; exit $skip; }
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

root=$work/root
mkdir -p "$work/elsewhere" "$work/home"
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
bin=$root/usr/bin
for file in usr/bin/quorbel usr/bin/quorbel-pbxsim usr/bin/quorbel-call \
            usr/share/quorbel/HttpStatus.html \
            usr/share/applications/de.brenwick.Quorbel.desktop \
            usr/share/metainfo/de.brenwick.Quorbel.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/quorbel.svg \
            usr/share/icons/hicolor/48x48/apps/quorbel.png \
            usr/share/man/man1/quorbel.1.gz usr/share/man/man1/quorbel-pbxsim.1.gz \
            usr/share/man/man1/quorbel-call.1.gz \
            usr/share/doc/quorbel/copyright; do
    [ -f "$root/$file" ] || { echo "not installed: $file"; exit 1; }
done
cd "$work/elsewhere"

answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/quorbel" --version)
[ "$answer" = "Quorbel $version" ] || { echo "--version said: $answer"; exit 1; }

# Waits up to $2 seconds for command $1 to succeed.
wait_for() {
    local tries=$(($2 * 10))
    while ! eval "$1"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

"$bin/quorbel-pbxsim" --port 0 --rate unlimited >"$work/sim.port" 2>"$work/sim.log" &
pids+=($!)
wait_for '[ -s "$work/sim.port" ]' 30 || { echo "the simulator did not start"; exit 1; }
capi=rcapi:127.0.0.1:$(head -n 1 "$work/sim.port")

# The command for scripts, installed beside the program: a backup through it.
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QUORBEL_CAPI=$capi \
    "$bin/quorbel-call" --quiet 0301234 -- curl -sS --fail -o "$work/backup.cfg" '{url}/sicherung' ||
    { echo "quorbel-call did not fetch the backup"; exit 1; }
[ "$(stat -c %s "$work/backup.cfg")" = 49152 ] || { echo "the backup through quorbel-call is cut"; exit 1; }

# Starts a program with its own debugging port; prints nothing.
start_program() {
    local program=$1 debug=$2 capi=${CAPI:-$capi}
    shift 2
    HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
    XDG_DATA_HOME=$work/home/.local/share QUORBEL_CAPI=$capi QT_QPA_PLATFORM=offscreen \
    QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:$debug \
        "$program" "$@" >>"$work/program.log" 2>&1 &
    pids+=($!)
}

pages() { curl -s --max-time 5 "http://127.0.0.1:$1/json/list" || true; }

# The local server's address, from the page the view shows.
local_server() {
    pages "$1" | grep -o '"url": *"http://[a-z0-9.]*:[0-9]*/' | head -n 1 |
        sed 's/.*"\(http[^"]*\)/\1/'
}

# A status page, asked for as the browser asks for it: $2 is the template's
# marker, $3 a text the page must hold.
expect_status_page() {
    local debug=$1 marker=$2 text=$3 server page
    wait_for '[ -n "$(local_server "$debug")" ]' 120 || { echo "no page shown"; return 1; }
    server=$(local_server "$debug")
    page=$(curl -s --max-time 10 "$server")
    grep -q "<meta name=\"quorbel-template\" content=\"$marker\">" <<<"$page" ||
        { echo "status page without marker $marker:"; echo "$page"; return 1; }
    grep -qF "$text" <<<"$page" || { echo "not on the status page: $text"; echo "$page"; return 1; }
}

port_base=$((20000 + RANDOM % 20000))

# The installed program, no call: the installed template.
start_program "$bin/quorbel" $port_base
expect_status_page $port_base Datei "ISDN Status: Bereit" || { cat "$work/program.log"; exit 1; }
kill "${pids[-1]}"

# A copy of the executable alone, and no CAPI server where it is told to look:
# the compiled-in template, with the help next to the status line.
mkdir -p "$work/alone"
cp "$build/bin/quorbel" "$work/alone/"
nowhere=rcapi:127.0.0.1:1
CAPI=$nowhere start_program "$work/alone/quorbel" $((port_base + 1))
expect_status_page $((port_base + 1)) eingebaut "Keine CAPI-Schnittstelle erreichbar." ||
    { cat "$work/program.log"; exit 1; }
expect_status_page $((port_base + 1)) eingebaut "ISDN Status: Fehler - ." || exit 1
grep -qF "quorbel: CAPI is missing: libcapi20.so.3 loaded, no CAPI server at QUORBEL_CAPI=$nowhere" \
    "$work/program.log" || { echo "no line on stderr says why CAPI is missing"; cat "$work/program.log"; exit 1; }
kill "${pids[-1]}"

# A template in the current folder still comes first.
mkdir -p "$work/own"
sed 's/content="Datei"/content="eigene"/' "$root/usr/share/quorbel/HttpStatus.html" >"$work/own/HttpStatus.html"
cd "$work/own"
start_program "$bin/quorbel" $((port_base + 3))
cd "$work/elsewhere"
expect_status_page $((port_base + 3)) eigene "ISDN Status: Bereit" || { cat "$work/program.log"; exit 1; }
kill "${pids[-1]}"

# The installed program dialling from the command line: the PBX's start page.
start_program "$bin/quorbel" $((port_base + 2)) -d 0301234
wait_for 'pages $((port_base + 2)) | grep -q "Übersicht – TK 2408"' 120 ||
    { echo "the PBX's start page did not come up"; pages $((port_base + 2)); cat "$work/program.log"; exit 1; }
echo "installed program: status page from the installed template, PBX start page through the relay"
