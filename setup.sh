#!/usr/bin/env bash
# One set-up for the README's two commands:
#   ./setup.sh run    installs what is missing, builds, and starts the program
#   ./setup.sh test   installs what is missing, builds, and runs every test, then each fuzz target for
#                     CORVESSA_FUZZ_SECONDS (default 30; 0 skips them)
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
build=${CORVESSA_BUILD_DIR:-build}

install_packages() {
    local wanted missing=()
    wanted=$(sed -e 's/#.*//' -e '/^\s*$/d' tools/debian-packages.txt)
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build_all() {
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CORVESSA_CMAKE_ARGS:-}
    cmake --build "$build" -j"$(nproc)"
}

install_packages
build_all
case "$mode" in
    run)
        exec "$build/program/corvessa"
        ;;
    test)
        ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 900
        # Every reader of outside bytes under the fuzzer for a short while, so that a regression shows.
        fuzz_seconds=${CORVESSA_FUZZ_SECONDS:-30}
        if [ "$fuzz_seconds" -gt 0 ]; then
            tools/run-fuzzers.sh "$fuzz_seconds"
        fi
        ;;
    *)
        echo "usage: $0 [run|test]" >&2
        exit 2
        ;;
esac
