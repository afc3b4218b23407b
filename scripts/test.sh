#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test; then
# builds the threaded adapter-link tests once more with ThreadSanitizer and runs them.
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
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$test_jobs" --timeout 600)

# Threads live in the adapter link (HID read thread, UART bridge); race-check them on their own.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=thread
tsan_targets=$(cmake --build build-tsan --target help | sed -n 's/^\(adapter_tests\): .*/\1/p')
if [ -n "$tsan_targets" ]; then
    cmake --build build-tsan -j "$jobs" --target $tsan_targets
    (cd build-tsan && ctest --output-on-failure -j "$test_jobs" -L '^adapter$' --timeout 600)
fi
