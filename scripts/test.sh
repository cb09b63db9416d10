#!/usr/bin/env bash
# Builds Quorbel with its tests and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/packages.sh"
quorbel_ensure_packages "${QUORBEL_TEST_PACKAGES[@]}"

# Every C++ file of the tree (not the build folders) as .clang-format wants it.
(
    cd "$top"
    find app bench browser call capi gateway isdn platform res sim tests \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 clang-format --dry-run -Werror
)
"$top/scripts/check-includes.sh"
quorbel_build "$top" -DQUORBEL_TESTS=ON

# Tests run without a display of the user's; the browser engine needs its
# sandbox off when run as root.
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
xvfb-run -a ctest --test-dir "$top/build" --output-on-failure -j 2 --timeout 600

# The tests without the GUI once more under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer; the first finding
# fails the run.
sanitized_tests() {
    local dir="$top/build-$1"
    cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBEL_GUI=OFF \
        -DQUORBEL_TESTS=ON -DCMAKE_CXX_FLAGS="$2 -fno-omit-frame-pointer" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
    ctest --test-dir "$dir" --output-on-failure -j 2 --timeout 900
}
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    sanitized_tests asan "-fsanitize=address,undefined -fno-sanitize-recover=all"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/tests/tsan.supp" \
    sanitized_tests tsan "-fsanitize=thread"

# The program ended by the far end under open dialogs, once more with the
# program under AddressSanitizer. Only that test and the simulator are built:
# the engine's libraries are not instrumented, and the test's own checks on
# the page objects stand beside the sanitizer.
(
    dir="$top/build-asan-gui"
    cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBEL_TESTS=ON \
        -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" >/dev/null
    cmake --build "$dir" -j "$(nproc)" --target e2e_call_end_test quorbel-pbxsim
    # new_delete_type_mismatch is off: the engine's own Chromium code frees
    # some objects with a sized delete of a base class, which the sanitizer's
    # operator delete sees although that code is not instrumented.
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=0:new_delete_type_mismatch=0 \
        xvfb-run -a ctest --test-dir "$dir" --output-on-failure -j 1 --timeout 900 -R '^EveryDialog|^EveryFailure|^CallEndTest'
)

# Every parser that meets outside bytes under the fuzzer and the sanitizers,
# 15 s each.
if [ -x "$top/tests/fuzz/run-fuzz.sh" ]; then
    "$top/tests/fuzz/run-fuzz.sh" 15
fi

# The Debian package: built, checked, installed and run. The desktop entry
# and the metainfo are checked as installed.
(
    cd "$top/build"
    rm -f quorbel_*.deb
    cpack -G DEB >/dev/null
    deb=$(ls quorbel_*.deb)
    lintian --fail-on error "$deb"
    root=$(mktemp -d)
    DESTDIR=$root cmake --install . --prefix /usr >/dev/null
    desktop-file-validate "$root"/usr/share/applications/*.desktop
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
    rm -rf "$root"
    if [ "$(id -u)" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb" >/dev/null
        quorbel --version
    else
        echo "Not root: $deb built and checked, not installed."
    fi
)
