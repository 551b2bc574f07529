#!/usr/bin/env bash
# One set-up for the README's two commands:
#   ./setup.sh run    installs what building and running need, builds the two programs, and starts corvessa
#   ./setup.sh test   installs that and what the tests add, builds everything, and runs every test, then each fuzz
#                     target for CORVESSA_FUZZ_SECONDS (default 30; 0 skips them)
# No argument means run. CORVESSA_BUILD_DIR names the build folder (default build), CORVESSA_CMAKE_ARGS adds
# arguments to the CMake configuration.
set -euo pipefail
cd "$(dirname "$0")"
build=${CORVESSA_BUILD_DIR:-build}

usage() {
    echo "usage: $0 [run|test]"
    echo "  run   (the default) install what building and running need, build corvessa and corvessa-exchange,"
    echo "        and start corvessa"
    echo "  test  install that and what the tests add, build everything, and run every test and fuzz target"
}

# Nothing is installed or built before the command is known to be one of ours.
[ $# -le 1 ] || { usage >&2; exit 2; }
mode=${1:-run}
case "$mode" in
    run) lists=(tools/debian-packages-run.txt) ;;
    test) lists=(tools/debian-packages-run.txt tools/debian-packages-test.txt) ;;
    -h | --help | help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
esac

# A window needs a display; without one Qt would abort after the whole build.
if [ "$mode" = run ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "There is no display to show the program's window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "Run ./setup.sh run in a desktop session, or try it without a screen:" >&2
    echo "    QT_QPA_PLATFORM=offscreen ./setup.sh run" >&2
    exit 1
fi

install_packages() {
    local wanted missing=()
    wanted=$(sed -e 's/#.*//' -e '/^\s*$/d' "${lists[@]}")
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local install=(apt-get install -y -q --no-install-recommends "${missing[@]}")
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        apt-get update -q
        DEBIAN_FRONTEND=noninteractive "${install[@]}"
    elif command -v sudo > /dev/null; then
        echo "Installing with sudo: ${missing[*]}"
        sudo apt-get update -q
        # sudo drops the caller's environment; through env on its command line the variable reaches apt-get.
        sudo env DEBIAN_FRONTEND=noninteractive "${install[@]}"
    else
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "There is no sudo here; install them as root, for example with:" >&2
        echo "    su -c 'apt-get update && ${install[*]}'" >&2
        echo "then run $0 $mode again." >&2
        exit 1
    fi
}

# run builds only the two programs and leaves the tests out of a new build folder, so that nothing the tests add is
# needed; test turns them on again.
build_programs() {
    local tests=()
    [ -f "$build/CMakeCache.txt" ] || tests=(-DCORVESSA_TESTS=OFF)
    # shellcheck disable=SC2086
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" ${CORVESSA_CMAKE_ARGS:-}
    cmake --build "$build" -j"$(nproc)" --target corvessa corvessa-exchange
}

build_all() {
    # shellcheck disable=SC2086
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVESSA_TESTS=ON ${CORVESSA_CMAKE_ARGS:-}
    cmake --build "$build" -j"$(nproc)"
}

install_packages
case "$mode" in
    run)
        build_programs
        exec "$build/program/corvessa"
        ;;
    test)
        build_all
        ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 900
        # Every reader of outside bytes under the fuzzer for a short while, so that a regression shows.
        fuzz_seconds=${CORVESSA_FUZZ_SECONDS:-30}
        if [ "$fuzz_seconds" -gt 0 ]; then
            tools/run-fuzzers.sh "$fuzz_seconds"
        fi
        ;;
esac
