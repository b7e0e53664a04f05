#!/usr/bin/env bash
# Time from launch to the first presented window frame: the bare SDL anchor and the game, run
# alternately under one Xvfb display, N times each; prints min and median of each and the ratio.
#   bench/first_frame.sh [BUILD_DIR] [N]      (default build/release, 10)
set -euo pipefail
build=${1:-build/release}
n=${2:-10}
bare=$build/bench/bare_sdl
game=$build/game/brickball
for p in "$bare" "$game"; do
    [[ -x $p ]] || { echo "first_frame.sh: $p is not built" >&2; exit 1; }
done
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display
ms() { sed -n 's/.*first frame presented after \([0-9.]*\) ms.*/\1/p' | head -n 1; }
bare_ms=() game_ms=()
# One unmeasured run of each warms the file cache.
"$bare" --first-frame >/dev/null
BB_REPORT_FIRST_FRAME=1 "$game" --frames 1 >/dev/null 2>&1 || true
for ((i = 0; i < n; i++)); do
    bare_ms+=("$(BB_LAUNCH_NS=$(date +%s%N) "$bare" --first-frame | ms)")
    game_ms+=("$(BB_REPORT_FIRST_FRAME=1 BB_LAUNCH_NS=$(date +%s%N) "$game" --frames 1 2>&1 | ms)")
done
stats() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.1f %.1f", v[1], m}'; }
read -r bmin bmed <<<"$(stats "${bare_ms[@]}")"
read -r gmin gmed <<<"$(stats "${game_ms[@]}")"
printf 'bare SDL first frame: min %s ms, median %s ms (%d runs)\n' "$bmin" "$bmed" "$n"
printf 'game first frame:     min %s ms, median %s ms (%d runs)\n' "$gmin" "$gmed" "$n"
awk -v b="$bmed" -v g="$gmed" -v bm="$bmin" -v gm="$gmin" \
    'BEGIN {printf "ratio game / bare: median %.2f, min %.2f\n", g / b, gm / bm}'
