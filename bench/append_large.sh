#!/bin/sh
# Appending one average to a 2 GB ABF 2.x recording, against copying the
# file with cp: wall time and peak memory of each (GNU time). The recording
# is made with kymo synth in a temporary folder and removed afterwards.
#
#   bench/append_large.sh build/release/src/app/cli/kymo [FOLDER]
set -eu
KYMO=${1:?usage: append_large.sh KYMO [FOLDER]}
BASE=${2:-${TMPDIR:-/tmp}}
need=$((7 * 1024 * 1024))  # KiB: the recording, its copy and the append's new file
free=$(df -Pk "$BASE" | awk 'NR==2 {print $4}')
if [ "$free" -lt "$need" ]; then
  echo "append_large: $BASE has $free KiB free, $need needed" >&2
  exit 1
fi
DIR=$(mktemp -d "$BASE/kymo-append-large.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM
# 1000 sweeps of 1,000,000 int16 samples: 2.0 GB of samples.
"$KYMO" synth "$DIR/big.abf" --abf2 --sweeps 1000 --samples 1000000 --interval 1 --noise 0=1 >/dev/null
ls -l "$DIR/big.abf"
sync
measure() {
  label=$1
  shift
  /usr/bin/time -f "$label: %e s wall, %M KiB peak memory" "$@" >/dev/null
}
for round in 1 2; do
  measure "cp (round $round)" cp "$DIR/big.abf" "$DIR/copy.abf"
  rm -f "$DIR/copy.abf"
  measure "append (round $round)" "$KYMO" run "$DIR/big.abf" --quiet --set Average=Y --set Sweeps=1 \
    --answers append
done
"$KYMO" info "$DIR/big.abf" | grep -i sweeps | head -2
