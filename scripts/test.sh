#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test;
# compiles a Release build with the benchmarks (never run, so they cannot rot); then builds the
# threaded tests once more with ThreadSanitizer and runs them. Warnings are errors throughout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)
# Tests with adapter time-outs run beside each other: leave half the processors free for them.
test_jobs=$(( (jobs + 1) / 2 ))
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/scripts/tsan.supp

run_ctest() {
    local dir=$1
    shift
    (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$test_jobs" --timeout 600 "$@")
}

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=address,undefined
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=ON
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=thread

# The Release build with the benchmarks (compiled only, so they cannot rot) and the threaded
# tests under ThreadSanitizer build beside the main build and its tests, niced, so the tests with
# adapter time-outs keep their processors. A missing target fails its build.
logs=$(mktemp -d)
trap 'jobs -p | xargs -r kill 2>/dev/null; rm -rf "$logs"' EXIT
nice -n 10 cmake --build build-rel -j "$jobs" > "$logs/rel" 2>&1 &
rel=$!
nice -n 10 cmake --build build-tsan -j "$jobs" \
    --target adapter_tests sim_tests app_tests debug_tests e2e_tests > "$logs/tsan" 2>&1 &
tsan=$!
cmake --build build-asan -j "$jobs"
asan_ok=0
run_ctest build-asan || asan_ok=$?
builds_ok=0
wait "$rel" || { cat "$logs/rel"; builds_ok=1; }
wait "$tsan" || { cat "$logs/tsan"; builds_ok=1; }
# set -e does not stop at the first test of an && list: say the failure outright.
if [ "$asan_ok" -ne 0 ] || [ "$builds_ok" -ne 0 ]; then
    exit 1
fi

# The Release build installed as a desktop program and packaged: the desktop entries and the
# metainfo validate, and the Debian package lists its files.
cmake --install build-rel --prefix "$logs/prefix" > /dev/null
desktop-file-validate "$logs"/prefix/share/applications/*.desktop
appstreamcli validate --no-net "$logs"/prefix/share/metainfo/*.metainfo.xml
rm -f build-rel/quillmark-ide_*.deb
(cd build-rel && cpack -G DEB > /dev/null)
dpkg-deb -c build-rel/quillmark-ide_*.deb

# Threads live in the adapter link (HID read thread, UART bridge), the simulator's pty server
# (which the debug engine's and the end-to-end tests start beside the program) and the app's
# workers; race-check them on their own. A selection that matches no test fails ctest, so a
# rename cannot turn this stage into a no-op.
run_ctest build-tsan -L '^adapter$'
run_ctest build-tsan -L '^(debug|e2e)$'
run_ctest build-tsan -L '^sim$' -R '^Serial(Road|Jtag|Faults)\.'
run_ctest build-tsan -L '^app$' -R '^(ThreadedTeardown\.|OutputControlBar\.FindTextFromAWorkerThread|FindCommand\.)'
