#!/usr/bin/env bash
# The window at 1,000 balls against bare SDL drawing 1,000 circles of the game's ball size and
# colours (bare_sdl --circles), under one Xvfb display: the programs run in turn, N times each,
# 5 measured seconds after 1 second of warm-up. The game runs
# twice per round: on the path the window picks by itself (under Xvfb the GL driver is Mesa's
# software one, so the engine's rasteriser draws into the window surface, paced to 60 Hz) and
# with BB_WINDOW_RENDERER=gl (SDL's GL renderer at vsync). Prints every run (CPU per frame,
# frame-time percentiles, heap calls per frame), then min and median of CPU per frame, the
# longest frame and the ratios game / bare for each path.
#   bench/window_1000.sh [BUILD_DIR] [N]        (default build/release, 3)
# With WINDOW_CPUS set (a taskset list, e.g. 13), the timed programs run on those cores only;
# Xvfb runs wherever the scheduler puts it. BALLS and SECONDS_MEASURED change the count and the
# measured seconds.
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
# Fields of a result line: CPU ms per frame, max frame ms.
cpu() { sed -n 's/.*CPU \([0-9.]*\) ms\/frame.*/\1/p' | head -n 1; }
maxms() { sed -n 's/.*frame time p50 [0-9.]* p90 [0-9.]* p99 [0-9.]* max \([0-9.]*\) ms.*/\1/p' | head -n 1; }
bare_cpu=() soft_cpu=() gl_cpu=() bare_max=() soft_max=() gl_max=()
for ((i = 0; i < n; i++)); do
    b=$("${pin[@]}" "$bare" --circles "$balls" --seconds "$seconds" --warmup 1)
    s=$(env BB_WINDOW_RENDERER=auto "${pin[@]}" "$game" --balls "$balls" --seconds "$seconds" \
        --warmup 1 2>/dev/null | grep '^game')
    g=$(env BB_WINDOW_RENDERER=gl "${pin[@]}" "$game" --balls "$balls" --seconds "$seconds" \
        --warmup 1 2>/dev/null | grep '^game')
    echo "bare: $b"
    echo "$s" | sed 's/^/soft: /'
    echo "$g" | sed 's/^/gl:   /'
    bare_cpu+=("$(cpu <<<"$b")") bare_max+=("$(maxms <<<"$b")")
    s1=$(head -n 1 <<<"$s") g1=$(head -n 1 <<<"$g")
    soft_cpu+=("$(cpu <<<"$s1")") soft_max+=("$(maxms <<<"$s1")")
    gl_cpu+=("$(cpu <<<"$g1")") gl_max+=("$(maxms <<<"$g1")")
done
stats() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.3f %.3f %.2f", v[1], m, v[NR]}'; }
read -r bmin bmed _ <<<"$(stats "${bare_cpu[@]}")"
read -r _ _ bmaxf <<<"$(stats "${bare_max[@]}")"
printf 'bare SDL %d circles:         CPU per frame min %s ms, median %s ms; longest frame %s ms (%d runs)\n' \
    "$balls" "$bmin" "$bmed" "$bmaxf" "$n"
for path in soft gl; do
    declare -n pc=${path}_cpu pm=${path}_max
    read -r gmin gmed _ <<<"$(stats "${pc[@]}")"
    read -r _ _ gmaxf <<<"$(stats "${pm[@]}")"
    label="game $balls balls, $path path:"
    printf '%-28s CPU per frame min %s ms, median %s ms; longest frame %s ms (%d runs)\n' \
        "$label" "$gmin" "$gmed" "$gmaxf" "$n"
    awk -v p="$path" -v b="$bmed" -v g="$gmed" -v bm="$bmin" -v gm="$gmin" \
        'BEGIN {printf "ratio of CPU per frame game (%s path) / bare: median %.2f, min %.2f\n", p, g / b, gm / bm}'
    unset -n pc pm
done
