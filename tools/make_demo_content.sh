#!/usr/bin/env bash
# Rebuilds the demo song content: the MIDI sources in assets/midi (tools/make_demo_songs.py) and
# their content files in assets/StreamingAssets (pitchrun-content encrypt), then prints each
# song's beat text for the catalogue. Usage: tools/make_demo_content.sh [BUILD_DIR] (default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$top/build}/pitchrun-content
[ -x "$tool" ] || { echo "make_demo_content: $tool is missing; build pitchrun-content first" >&2; exit 1; }
python3 "$top/tools/make_demo_songs.py" --out "$top/assets/midi"
for mid in "$top"/assets/midi/*.mid; do
  name=$(basename "$mid" .mid)
  "$tool" encrypt "$mid" "$top/assets/StreamingAssets/$name.bin"
  echo "$name: $("$tool" beats "$top/assets/StreamingAssets/$name.bin")"
done
