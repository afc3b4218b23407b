#!/usr/bin/env bash
# Saves PNGs of the frame and its debug windows, drawn by a real X server (Xvfb) with the
# simulated adapter's contents. Usage: scripts/screenshots.sh [build folder] [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-asan}")
out=${2:-$root/screenshots}
mkdir -p "$out"
out=$(realpath "$out")
cmake --build "$build" --target e2e_tests views_tests
export QM_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
# The test saves into the output folder; run it there so nothing lands in the source tree.
cd "$out"
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/tests/e2e/e2e_tests" \
    --gtest_filter='DebugWindowsRoad.Screenshots:CanTraceRoad.*:DspRoad.*:DurnetViewsRoad.*'\
':UsbWindowsRoad.Fifo*:FurtherWindowsRoad.*:DurnetMemoryRoad.AnEditedFlash*'
# The cache window's chips have no simulated family: its window from given values.
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/tests/views/views_tests" \
    --gtest_filter='CacheWindowWidget.*'
ls "$out"/*.png
