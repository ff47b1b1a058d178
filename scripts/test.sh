#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan and runs every test.
#   scripts/test.sh            build/asan, all tests
#   BUILD=build/rel TYPE=Release SANITIZE=OFF scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/asan}
type=${TYPE:-Debug}
sanitize=${SANITIZE:-ON}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DKYMO_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
