#!/usr/bin/env bash
# The off-screen frame of the board with 500 balls and their trails (render_bench, the engine's
# rasteriser) against bare SDL drawing 500 circles of the game's ball size and colours into its
# software renderer on a surface of the window's pixel format, with no pixel conversion (bare_sdl
# --offscreen), run alternately N times each. Prints min and median of each and the ratios.
#   bench/offscreen_500.sh [BUILD_DIR] [N]      (default build/release, 3)
# With OFFSCREEN_CPUS set (a taskset list, e.g. 13), both programs run on those cores only.
set -euo pipefail
build=${1:-build/release}
n=${2:-3}
bare=$build/bench/bare_sdl
render=$build/bench/render_bench
for p in "$bare" "$render"; do
    [[ -x $p ]] || { echo "offscreen_500.sh: $p is not built" >&2; exit 1; }
done
pin=()
[[ -n ${OFFSCREEN_CPUS:-} ]] && pin=(taskset -c "$OFFSCREEN_CPUS")
bare_ms=() board_ms=() plain_ms=()
for ((i = 0; i < n; i++)); do
    bare_ms+=("$("${pin[@]}" "$bare" --offscreen --circles 500 --seconds 2 |
        sed -n 's/.*frames: \([0-9.]*\) ms\/frame.*/\1/p')")
    out=$("${pin[@]}" "$render" --benchmark_filter='BoardWith500BallsAndTrails/1$|500PlainCircles' \
        --benchmark_min_time=1 2>/dev/null)
    board_ms+=("$(awk '/BoardWith500BallsAndTrails\/1 /{print $2}' <<<"$out")")
    plain_ms+=("$(awk '/500PlainCirclesInOneBatch /{print $2}' <<<"$out")")
done
stats() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.3f %.3f", v[1], m}'; }
read -r bmin bmed <<<"$(stats "${bare_ms[@]}")"
read -r gmin gmed <<<"$(stats "${board_ms[@]}")"
read -r pmin pmed <<<"$(stats "${plain_ms[@]}")"
printf 'bare SDL 500 balls (software renderer):   min %s ms, median %s ms (%d runs)\n' "$bmin" "$bmed" "$n"
printf 'board + 500 balls + trails:                min %s ms, median %s ms\n' "$gmin" "$gmed"
printf 'engine rasteriser, 500 plain circles:      min %s ms, median %s ms\n' "$pmin" "$pmed"
awk -v b="$bmed" -v g="$gmed" -v bm="$bmin" -v gm="$gmin" -v p="$pmed" \
    'BEGIN {printf "ratio board / bare SDL: median %.2f, min %.2f; board / engine circles: median %.2f\n", g / b, gm / bm, g / p}'
