#!/usr/bin/env bash
# Takes the user guide's screenshots from the real windows, into docs/images.
# Run it again after any change to the windows or dialogs, then look at the
# pictures before committing them.
#   scripts/screenshots.sh                # build/screens, Release, xvfb-run
#   BUILD=build/gui scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/screens}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYMO_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j2 --target kymotrac_screenshots
mkdir -p docs/images
# A real X server (virtual) so fonts and window decorations are the desktop's.
export ASAN_OPTIONS=detect_leaks=0
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$build/tests/kymotrac_screenshots" docs/images
else
  QT_QPA_PLATFORM=offscreen "$build/tests/kymotrac_screenshots" docs/images
fi
