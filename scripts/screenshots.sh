#!/usr/bin/env bash
# Takes the user guide's screenshots from the real windows, into docs/images,
# under a virtual X server with a window manager (openbox), so that frames,
# titles and placement are a desktop's. Then the run pictures once more at
# 2x scaling and at font sizes 8, 13 and 20 into $build/review, to look at
# (nothing may cover the data, no label may be cut); those are not committed.
#   scripts/screenshots.sh                # build/screens, Release
#   BUILD=build/gui scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/screens}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYMO_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j2 --target kymotrac_screenshots
mkdir -p docs/images "$build/review"
export ASAN_OPTIONS=detect_leaks=0
shots="$build/tests/kymotrac_screenshots"

# One X session per set: the window manager starts first, then the pictures.
session='
  out=$1; shift
  if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; sleep 1; fi
  env "$@" "$SHOTS" "$out"; rc=$?
  if [ -n "${wm:-}" ]; then kill "$wm" 2>/dev/null || true; fi
  exit $rc'
export SHOTS=$shots
if command -v xvfb-run >/dev/null; then
  # The screen: 1280x1024, or what SCREEN says (2x scaling needs a 2x screen).
  x() { xvfb-run -a -s "-screen 0 ${SCREEN:-1280x1024}x24 -dpi 96" bash -c "$session" _ "$@"; }
else
  echo "xvfb-run is missing (apt-get install xvfb openbox): offscreen pictures, no window manager" >&2
  x() { local out=$1; shift; env QT_QPA_PLATFORM=offscreen "$@" "$shots" "$out"; }
fi

# The guide's pictures: 1x, the default font.
x docs/images KYMO_SHOT_FONT=13
# For review: 2x scaling and the font sizes 8, 13 and 20.
for font in 8 13 20; do
  for scale in 1 2; do
    dir="$build/review/font$font-x$scale"
    mkdir -p "$dir"
    SCREEN=$((1280 * scale))x$((1024 * scale)) \
      x "$dir" KYMO_SHOT_REVIEW=1 KYMO_SHOT_FONT=$font QT_SCALE_FACTOR=$scale
  done
done
echo "Look at every picture in docs/images and $build/review before committing."
