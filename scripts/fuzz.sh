#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) and runs
# one of them for a given time.
#
#   scripts/fuzz.sh                              # lists the targets
#   scripts/fuzz.sh fuzz_abf_read                # runs it for 300 s
#   scripts/fuzz.sh fuzz_abf_read 3600 -rss_limit_mb=1024   # time in s, then libFuzzer options
#
# The corpus grows in $BUILD/corpus/<target> and is kept between runs; inputs
# that crash land in $BUILD/crashes/<target>/. Targets that read recordings
# start from seeds made by `kymo synth` and from the real recordings in
# $KYMO_SHARED_DIR/abf and abf2, read where they are (never copied).
#
# Environment: BUILD (default build/fuzz), KYMO_SHARED_DIR (default ../shared),
# JOBS (build jobs, default the number of processors). Without clang it runs
# `KYMO_WITH_FUZZ=1 scripts/install-deps.sh` first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build/fuzz}
shared=${KYMO_SHARED_DIR:-$root/../shared}
jobs=${JOBS:-$(nproc)}

targets=()
for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done

if [ $# -eq 0 ]; then
  echo "usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]"
  echo "targets: ${targets[*]}"
  exit 2
fi
target=$1
seconds=${2:-300}
shift $(( $# >= 2 ? 2 : 1 ))
if [[ ! " ${targets[*]} " =~ " $target " ]]; then
  echo "fuzz.sh: no target '$target'; targets: ${targets[*]}" >&2
  exit 2
fi
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz.sh: the time is a whole number of seconds, not '$seconds'" >&2
  exit 2
fi

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is missing; installing it"
  KYMO_WITH_FUZZ=1 scripts/install-deps.sh
fi

# The compiler of a build folder is fixed when it is first configured.
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKYMO_FUZZ=ON -DKYMO_SANITIZE=ON -DKYMO_TESTS=OFF -DKYMO_BENCH=OFF -DKYMO_GUI=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "$target" kymo

corpus=$build/corpus/$target
seeds=$build/seeds/$target
crashes=$build/crashes/$target
mkdir -p "$corpus" "$seeds" "$crashes"
kymo=$build/src/app/cli/kymo
dirs=("$corpus")

case $target in
  fuzz_abf_read|fuzz_append_sweep)
    # Small recordings of each layout the reader knows; rewritten every run.
    "$kymo" synth "$seeds/demo.abf" --demo --samples 400 >/dev/null
    "$kymo" synth "$seeds/float.abf" --format float --channels 3 --sweeps 3 --samples 100 \
        --noise 0=2 --step 1:1:2:5 >/dev/null
    "$kymo" synth "$seeds/old.abf" --header 1.3 --no-synch --sweeps 2 --samples 64 \
        --tag 5=start >/dev/null
    "$kymo" synth "$seeds/epochs.abf" --sequence 3,0 --sweeps 4 --samples 200 \
        --epoch step:-70:50:10 --epoch ramp:-20:100 --sweep-interval 1 >/dev/null
    dirs+=("$seeds")
    for d in "$shared/abf" "$shared/abf2"; do
      [ -d "$d" ] && dirs+=("$d")
    done
    ;;
  fuzz_ini)
    "$kymo" params set "$seeds/mine.kyt" "Calibration bar=5" analysisType=H "Sweeps=1..40" >/dev/null
    dirs+=("$seeds")
    ;;
esac

echo "fuzz.sh: $target for $seconds s; corpus $corpus, crashes in $crashes/"
exec "$build/fuzz/$target" -max_total_time="$seconds" -artifact_prefix="$crashes/" "$@" "${dirs[@]}"
