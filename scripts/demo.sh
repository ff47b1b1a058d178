#!/usr/bin/env bash
# Builds kymo and, when Qt 6 is there, the desktop program kymotrac (Release),
# and runs the main job: the demo recording, averaged with an SD envelope, and
# its evoked currents measured for half-width. Everything it writes goes to
# out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/release}
out=${OUT:-out/demo}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYMO_TESTS=OFF -DKYMO_BENCH=OFF \
      >/dev/null
cmake --build "$build" -j"$(nproc)" --target kymo
gui=""
if cmake --build "$build" --target help | grep -q '^kymotrac:'; then
  cmake --build "$build" -j"$(nproc)" --target kymotrac
  gui="$PWD/$build/src/app/gui/kymotrac"
fi
kymo="$PWD/$build/src/app/cli/kymo"
mkdir -p "$out"
cd "$out"

echo "== the demo recording"
"$kymo" synth --demo --force demo.abf
"$kymo" info demo.abf

echo "== average of all sweeps with an SD envelope"
"$kymo" run demo.abf --set "Average=Y" --set "Error Envelope=S" --picture average.svg

echo "== half-width, 10-90 % rise and amplitude of the postsynaptic current in every sweep"
"$kymo" run demo.abf --set "Analysis type=H" --set "Display Channels (top to bottom)=1" \
    --cursors 10:10,26:12 --picture halfwidth.svg --results halfwidth.tsv \
    --results-picture halfwidth-results.svg --table halfwidth-table.tsv

echo "== the first rows of the results table"
head -4 halfwidth-table.tsv

echo "== written to $out: average.svg halfwidth.svg halfwidth.tsv halfwidth-results.svg halfwidth-table.tsv"
if [ -n "$gui" ]; then
  echo "== the desktop program on the same recording (it runs the file, then ends):"
  echo "   $gui $PWD/demo.abf"
fi
