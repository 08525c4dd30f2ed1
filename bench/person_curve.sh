#!/bin/sh
# The difficulty curve: the person model (`--bot average`, bot/person_model.h) over every
# playable shipped song and SEEDS seeds (20 unless given), each run on a fresh data folder,
# JOBS at once (6 unless set). Prints one row a song: win rate, mean progress and the share of
# the pick-ups taken "Perfect!". Extra options go to every session (e.g. `--bot win` for the win
# bot's row, `--catalogue FILE` for other songs). SONGS="0 8" plays only those songs.
#
# WINDOW=1 plays each session in the window backend instead of headless: SDL offscreen video, the
# SDL dummy audio device, frames paced to the clock at varying lengths (`--vary-frames` with the
# run's seed), a 360x640 window. Those runs take the songs' own time.
#
#   bench/person_curve.sh [build dir] [seeds] [extra pitchrun options...]
set -eu
build=${1:-build}
seeds=${2:-20}
[ $# -gt 2 ] && shift 2 || set --
bin="$build/pitchrun"
[ -x "$bin" ] || { echo "person_curve: no $bin (build first)" >&2; exit 2; }
count=$(grep -c '"s_Name"' "$(dirname "$0")/../assets/songs.json")
export bin opts="--bot average $*" window="${WINDOW:-}"
for song in ${SONGS:-$(seq 0 $((count - 1)))}; do
    for seed in $(seq 1 "$seeds"); do echo "$song $seed"; done
done | xargs -P "${JOBS:-6}" -n 2 sh -c '
    d=$(mktemp -d)
    if [ -n "$window" ]; then
        # shellcheck disable=SC2086 # the options are words
        SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bin" --autoplay --window 360x640 \
            --vary-frames "$1" $opts --song "$0" --seed "$1" --data-dir "$d" 2>&1 |
            grep "^song $0 " | tail -1
    else
        # shellcheck disable=SC2086 # the options are words
        "$bin" --headless $opts --song "$0" --seed "$1" --data-dir "$d" 2>&1 | grep "^song $0 " | tail -1
    fi
    rm -rf "$d"' |
python3 -c '
import collections, re, sys
runs = collections.defaultdict(list)
for line in sys.stdin:
    m = re.match(r"song (\d+) \"(.*)\": (\w+), score \d+, progress (\d+)%.*Perfect (\d+), Good (\d+), missed (\d+)", line)
    if m:
        runs[(int(m[1]), m[2])].append((m[3] == "won", int(m[4]), int(m[5]), int(m[5]) + int(m[6]) + int(m[7])))
print("%-3s %-14s %5s %8s %9s %8s" % ("", "song", "runs", "won", "progress", "perfect"))
for (song, title), v in sorted(runs.items()):
    n = len(v)
    print("%-3d %-14s %5d %7.1f%% %8.1f%% %7.1f%%" % (song, title, n, 100.0 * sum(r[0] for r in v) / n,
          sum(r[1] for r in v) / n, 100.0 * sum(r[2] for r in v) / max(1, sum(r[3] for r in v))))
'
