#!/bin/sh
# The autoplay bot over every playable song and many seeds: how often `--bot win` wins (the goal
# is 99 % or more), and the scores of `--bot average`. Each run starts on a fresh data folder.
#
#   bench/bot_sweep.sh [build dir] [seeds] [bot mode] [extra pitchrun options...]
set -eu
build=${1:-build}
seeds=${2:-20}
mode=${3:-win}
[ $# -gt 3 ] && shift 3 || set --
bin="$build/pitchrun"
[ -x "$bin" ] || { echo "bot_sweep: no $bin (build first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=$(grep -c '"s_Name"' "$(dirname "$0")/../assets/songs.json")
songs=$(seq 0 $((count - 1)))
runs=0 won=0 failed=0
for song in $songs; do
    for seed in $(seq 1 "$seeds"); do
        if ! out=$("$bin" --headless --data-dir "$work/d$song-$seed" --seed "$seed" \
                   --song "$song" --bot "$mode" "$@" 2>&1); then
            case "$out" in *"cannot be played"*) break ;; esac # not a playable song
            failed=$((failed + 1))
            echo "song $song seed $seed: $out" >&2
            continue
        fi
        rm -rf "$work/d$song-$seed"
        line=$(printf '%s\n' "$out" | grep "^song $song " | tail -1)
        [ -n "$line" ] || { failed=$((failed + 1)); continue; }
        runs=$((runs + 1))
        case "$line" in *": won,"*) won=$((won + 1)) ;; *) echo "song $song seed $seed: $line" >&2 ;; esac
        echo "$line" >> "$work/lines"
    done
done
echo "bot $mode: won $won of $runs runs ($(awk -v w=$won -v r=$runs 'BEGIN { printf "%.1f", r ? 100 * w / r : 0 }') %), $failed sessions failed"
awk -F', score ' '{ split($2, a, ","); s += a[1]; n++ } END { if (n) printf "mean score %.1f over %d runs\n", s / n, n }' "$work/lines"
