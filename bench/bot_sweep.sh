#!/bin/sh
# The autoplay bot over every playable song and many seeds: how often `--bot win` wins (the goal
# is 99 % or more), and the scores of `--bot average`. Each run starts on a fresh data folder;
# sessions run side by side (JOBS at once, 6 unless set). Extra options go to every session, e.g.
# `--fps 10` for the same sweep at long frames. SWEEP_LINES=FILE keeps each run's line.
#
#   bench/bot_sweep.sh [build dir] [seeds] [bot mode] [extra pitchrun options...]
set -eu
build=${1:-build}
seeds=${2:-20}
mode=${3:-win}
[ $# -gt 3 ] && shift 3 || set --
bin="$build/pitchrun"
[ -x "$bin" ] || { echo "bot_sweep: no $bin (build first)" >&2; exit 2; }
jobs=${JOBS:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=$(grep -c '"s_Name"' "$(dirname "$0")/../assets/songs.json")

# One session per line "song seed"; each prints "song seed outcome" (outcome: the run's result
# line, "unplayable" or "failed: output").
session='
song=$1 seed=$2
# shellcheck disable=SC2086 # the options are words
if out=$("$bin" --headless --data-dir "$work/d$song-$seed" --seed "$seed" --song "$song" $options 2>&1)
then
    line=$(printf "%s\n" "$out" | grep "^song $song " | tail -1)
    if [ -n "$line" ]; then echo "$song $seed $line"; else echo "$song $seed failed: no result line"; fi
else
    case "$out" in
    *"cannot be played"*) echo "$song $seed unplayable" ;;
    *) echo "$song $seed failed: $(printf "%s" "$out" | tr "\n" " ")" ;;
    esac
fi
rm -rf "$work/d$song-$seed"
'
options="--bot $mode $*"
export work bin options
for song in $(seq 0 $((count - 1))); do
    for seed in $(seq 1 "$seeds"); do
        echo "$song $seed"
    done
done | xargs -P "$jobs" -n 2 sh -c "$session" session > "$work/all"
sort -n -k1,1 -k2,2 "$work/all" > "$work/sorted"
grep -v " unplayable$" "$work/sorted" > "$work/played" || true
failed=$(grep -c " failed: " "$work/played" || true)
grep -v " failed: " "$work/played" > "$work/lines" || true
runs=$(wc -l < "$work/lines")
won=$(grep -c ": won," "$work/lines" || true)
grep -v ": won," "$work/played" >&2 || true
echo "bot $mode${*:+ ($*)}: won $won of $runs runs ($(awk -v w="$won" -v r="$runs" 'BEGIN { printf "%.1f", r ? 100 * w / r : 0 }') %), $failed sessions failed"
awk -F', score ' '{ split($2, a, ","); s += a[1]; n++ } END { if (n) printf "mean score %.1f over %d runs\n", s / n, n }' "$work/lines"
# Each run's line, for comparisons (e.g. the same seeds at two frame rates).
[ -z "${SWEEP_LINES:-}" ] || cp "$work/lines" "$SWEEP_LINES"
