#!/usr/bin/env bash
# Builds the Debian package in a Release build folder, installs it with apt,
# and checks the installed programs, the desktop entry and the package.
#   scripts/package-check.sh                 build/rel (made when missing)
#   BUILD=build/pkg scripts/package-check.sh
# Needs root (or sudo) for apt-get install; CI runs it as root.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/rel}
shared=${KYMO_SHARED_DIR:-$PWD/../shared}

# A folder made here builds only what the package holds: no tests, no benchmarks.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYMO_TESTS=OFF -DKYMO_BENCH=OFF >/dev/null
else
  cmake "$build" >/dev/null   # the commit of the package is the one checked out now
fi
targets=(kymo kymo_package_files)
grep -q '^Qt6_DIR:PATH=.*-NOTFOUND' "$build/CMakeCache.txt" || targets+=(kymotrac)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
rm -f "$build"/kymotrac_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/kymotrac_*_amd64.deb)
echo "package-check: built $deb"

as_root=()
[ "$(id -u)" = 0 ] || as_root=(sudo)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --reinstall "./$deb" >/dev/null

# The installed programs, from their installed path.
/usr/bin/kymo --version
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
recording=$(ls "$shared"/abf/*.abf 2>/dev/null | head -n 1 || true)
if [ -z "$recording" ]; then
  /usr/bin/kymo synth --demo "$work/demo.abf" >/dev/null
  recording=$work/demo.abf
fi
/usr/bin/kymo run "$recording" --quiet --set "Analysis type=M" --cursors 10:5 \
  --table "$work/table.tsv" >/dev/null
test -s "$work/table.tsv"
echo "package-check: kymo run wrote a table of $(($(wc -l <"$work/table.tsv") - 1)) rows from $recording"
man -w kymo >/dev/null && man -w kymotrac >/dev/null
test -f /usr/share/bash-completion/completions/kymo
test -f /usr/share/mime/packages/kymotrac.xml
test -f /usr/share/doc/kymotrac/user-guide.md
if [ -f /usr/share/applications/kymotrac.desktop ]; then
  desktop-file-validate /usr/share/applications/kymotrac.desktop
  test -x /usr/bin/kymotrac
fi
# Errors fail the check; warnings are printed for the record.
lintian --fail-on error "$deb"
echo "package-check: $deb installs and works"
