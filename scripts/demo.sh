#!/usr/bin/env bash
# Builds kymo (Release) and runs the main job on the demo recording.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYMO_TESTS=OFF -DKYMO_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kymo
"$build/src/app/cli/kymo" params show
