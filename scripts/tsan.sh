#!/usr/bin/env bash
# Builds with ThreadSanitizer and runs the tests that use threads: the run
# layer on its own thread, sweeps read in halves on two threads, the filter
# and the work pair, the desktop run and its
# canvases. Fails when a race has an access in our own code (reports whose
# racing accesses are both inside Qt, which is not built with the sanitizer,
# are counted and listed apart by scripts/tsan_reports.py).
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKYMO_SANITIZE=OFF -DKYMO_TSAN=ON \
      -DKYMO_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
logs=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="log_path=$logs/tsan second_deadlock_stack=1 history_size=7 exitcode=0"
status=0
for t in test_sweep_pipeline test_sweep_conditioning test_run_recording test_gui_qt_canvas test_gui_desktop_run \
         test_gui_desktop_bad_input test_gui_desktop_view test_gui_desktop_marks test_gui_desktop_cursors \
         test_gui_desktop_outputs; do
  exe=$(find "$build/tests" -name "$t" -type f | head -1)
  [ -n "$exe" ] || { echo "$t: not built"; status=1; continue; }
  if "$exe" >"$logs/$t.out" 2>&1; then echo "$t: passed"; else echo "$t: FAILED"; status=1; fi
done
python3 scripts/tsan_reports.py "$logs"/tsan.* 2>/dev/null || status=1
exit $status
