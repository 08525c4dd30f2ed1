#!/usr/bin/env bash
# Renders the demo songs' audio: the listening arrangements of tools/make_demo_songs.py played by
# FluidSynth with the TimGM6mb General MIDI soundfont (Debian timgm6mb-soundfont), encoded as
# OGG Vorbis with a fixed stream serial number. The build runs it (a CMake step); the files land
# in OUT_DIR (the build's assets/audio/, beside its copy of the catalogue) as OUT_DIR/NAME.ogg.
#
# Usage: tools/render_demo_audio.sh OUT_DIR [NAME...]   (default: every song)
# SOUNDFONT=FILE picks another General MIDI soundfont.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: render_demo_audio.sh OUT_DIR [NAME...]}
shift
font=${SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
for tool in fluidsynth oggenc python3; do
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
  fluidsynth -q -n -i -C 0 -g 0.6 -r 44100 -F "$work/$name.wav" "$font" "$mid" >/dev/null
  oggenc -Q -q 4 --serial 1 -o "$work/$name.ogg" "$work/$name.wav"
  mv "$work/$name.ogg" "$out/$name.ogg"
done
