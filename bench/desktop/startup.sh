#!/usr/bin/env bash
# Start-up of the whole program, process start included: `pag16000 --startup-only` on a warm
# data folder (created by a first run), N times; prints each time and the median in ms.
# Usage: bench/desktop/startup.sh [build folder] [N]
set -euo pipefail
build=${1:-build}
n=${2:-10}
bin="$build/desktop/pag16000"
[ -x "$bin" ] || { echo "startup: build $bin first" >&2; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export PAG16000_DEMO_PASSWORD="bench-$RANDOM$RANDOM"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$bin" --data-dir "$data/d" --startup-only >/dev/null 2>&1   # the first run creates the data
times=()
for _ in $(seq "$n"); do
  t0=$(date +%s%N)
  "$bin" --data-dir "$data/d" --startup-only >/dev/null 2>&1
  t1=$(date +%s%N)
  times+=($(( (t1 - t0) / 1000000 )))
done
echo "runs (ms): ${times[*]}"
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print "median (ms): " a[int((NR+1)/2)]}'
