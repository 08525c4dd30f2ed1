#!/usr/bin/env bash
# Renders the demo songs' audio: the listening arrangements of tools/make_demo_songs.py played by
# FluidSynth with the TimGM6mb General MIDI soundfont (Debian timgm6mb-soundfont), mastered to
# -14 LUFS integrated with the true peak kept under -2 dBTP before encoding (ffmpeg's two-pass
# loudnorm: measured first, then normalised with its true-peak limiter), encoded as OGG Vorbis
# with a fixed stream serial number. LOUDNESS_TABLE=FILE appends each song's measured loudness
# (after encoding). The build runs it (a CMake step); the files land in OUT_DIR (the build's
# assets/audio/, beside its copy of the catalogue) as OUT_DIR/NAME.ogg.
#
# Usage: tools/render_demo_audio.sh OUT_DIR [NAME...]   (default: every song)
# SOUNDFONT=FILE picks another General MIDI soundfont.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: render_demo_audio.sh OUT_DIR [NAME...]}
shift
font=${SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
for tool in fluidsynth oggenc ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "render_demo_audio: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
[ -f "$font" ] || { echo "render_demo_audio: soundfont $font is missing (scripts/setup installs timgm6mb-soundfont)" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$top/tools/make_demo_songs.py" --listen --out "$work" >/dev/null
[ $# -gt 0 ] || set -- $(python3 "$top/tools/make_demo_songs.py" --list)
for name in "$@"; do
  mid="$work/$name.mid"
  [ -f "$mid" ] || { echo "render_demo_audio: no song named $name" >&2; exit 1; }
  # 44.1 kHz, no chorus (it smears attacks); reverb stays for the room.
  fluidsynth -q -n -i -C 0 -g 0.6 -r 44100 -F "$work/$name.raw.wav" "$font" "$mid" >/dev/null
  # Measure, then normalise to that measure.
  measured=$(ffmpeg -hide_banner -nostats -i "$work/$name.raw.wav" \
    -af loudnorm=I=-14:TP=-2:LRA=20:print_format=json -f null - 2>&1 | sed -n '/^{/,/^}/p')
  value() { printf '%s' "$measured" | python3 -c "import json,sys; print(json.load(sys.stdin)['$1'])"; }
  ffmpeg -hide_banner -nostats -loglevel error -y -i "$work/$name.raw.wav" -af \
    "loudnorm=I=-14:TP=-2:LRA=20:measured_I=$(value input_i):measured_TP=$(value input_tp):measured_LRA=$(value input_lra):measured_thresh=$(value input_thresh):offset=$(value target_offset)" \
    -ar 44100 -c:a pcm_s16le "$work/$name.wav"
  oggenc -Q -q 4 --serial 1 -o "$work/$name.ogg" "$work/$name.wav"
  if [ -n "${LOUDNESS_TABLE:-}" ]; then
    ffmpeg -hide_banner -nostats -i "$work/$name.ogg" -af ebur128=peak=true -f null - 2>&1 |
      awk -v n="$name" '$1 == "I:" {i=$2} $1 == "Peak:" {p=$2} END {printf "%s\t%s LUFS\t%s dBTP\n", n, i, p}' >> "$LOUDNESS_TABLE"
  fi
  mv "$work/$name.ogg" "$out/$name.ogg"
done
