#!/usr/bin/env bash
# The window at 1,000 balls against bare SDL drawing 1,000 circles, under one Xvfb display with
# vsync: the two programs run alternately, N times each, 5 measured seconds after 1 second of
# warm-up. Prints every run, then min and median of CPU per frame, the longest frame, the heap
# calls per frame, and the ratios game / bare.
#   bench/window_1000.sh [BUILD_DIR] [N]        (default build/release, 3)
# With WINDOW_CPUS set (a taskset list, e.g. 13), both timed programs run on those cores only;
# Xvfb runs wherever the scheduler puts it. BALLS and SECONDS_MEASURED change the count and the measured seconds.
set -euo pipefail
build=${1:-build/release}
n=${2:-3}
balls=${BALLS:-1000}
seconds=${SECONDS_MEASURED:-5}
bare=$build/bench/bare_sdl
game=$build/bench/window_bench
for p in "$bare" "$game"; do
    [[ -x $p ]] || { echo "window_1000.sh: $p is not built" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "window_1000.sh: Xvfb is not installed" >&2; exit 1; }
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display
pin=()
[[ -n ${WINDOW_CPUS:-} ]] && pin=(taskset -c "$WINDOW_CPUS")
# Fields of a result line: CPU ms per frame, max frame ms, heap calls per frame.
cpu() { sed -n 's/.*CPU \([0-9.]*\) ms\/frame.*/\1/p' | head -n 1; }
maxms() { sed -n 's/.* max \([0-9.]*\) ms.*/\1/p' | head -n 1; }
bare_cpu=() game_cpu=() bare_max=() game_max=()
for ((i = 0; i < n; i++)); do
    b=$("${pin[@]}" "$bare" --circles "$balls" --seconds "$seconds" --warmup 1)
    g=$("${pin[@]}" "$game" --balls "$balls" --seconds "$seconds" --warmup 1 2>/dev/null | grep '^game')
    echo "bare: $b"
    echo "$g" | sed 's/^/game: /'
    bare_cpu+=("$(cpu <<<"$b")") bare_max+=("$(maxms <<<"$b")")
    g1=$(head -n 1 <<<"$g")
    game_cpu+=("$(cpu <<<"$g1")") game_max+=("$(maxms <<<"$g1")")
done
stats() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.3f %.3f %.2f", v[1], m, v[NR]}'; }
read -r bmin bmed bworst <<<"$(stats "${bare_cpu[@]}")"
read -r gmin gmed gworst <<<"$(stats "${game_cpu[@]}")"
read -r _ _ bmaxf <<<"$(stats "${bare_max[@]}")"
read -r _ _ gmaxf <<<"$(stats "${game_max[@]}")"
printf 'bare SDL %d circles: CPU per frame min %s ms, median %s ms; longest frame %s ms (%d runs)\n' \
    "$balls" "$bmin" "$bmed" "$bmaxf" "$n"
printf 'game %d balls:       CPU per frame min %s ms, median %s ms; longest frame %s ms (%d runs)\n' \
    "$balls" "$gmin" "$gmed" "$gmaxf" "$n"
awk -v b="$bmed" -v g="$gmed" -v bm="$bmin" -v gm="$gmin" \
    'BEGIN {printf "ratio of CPU per frame game / bare: median %.2f, min %.2f\n", g / b, gm / bm}'
