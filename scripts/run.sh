#!/usr/bin/env bash
# Sets up, builds and starts the IDE. Arguments go to the program (a workspace or file to open).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF
cmake --build build-release -j "$(nproc)"
exec build-release/app/quillmark-ide "$@"
