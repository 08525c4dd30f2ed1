#!/usr/bin/env bash
# Parses the same MIDI files with our content reader and with the npm parsers midi-file and
# @tonejs/midi, and prints throughputs and ratios, our throughput as a fraction of a plain pass
# over the bytes, the content-to-notes path, and decryption against `openssl speed`.
#
# Usage: bench/content_peers.sh [BUILD_DIR]   (a build with bench_content_parse and
#        bench_content_crypto; default build/). PITCHRUN_BENCH_CPU picks the core every
#        measurement is pinned to (default: the last one), so all run under the same conditions.
# The npm parsers are installed into bench/peers/node_modules on first use (never a dependency
# of the game). @tonejs/midi is quadratic in the notes of a track, so it gets only the 10 KB and
# 1 MB files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
peers=$here/peers
for b in bench_content_parse bench_content_crypto; do
  if [ ! -x "$build/$b" ]; then
    echo "content_peers: $build/$b is missing; build it first (cmake --build $build --target $b)" >&2
    exit 1
  fi
done
for tool in node npm openssl; do
  command -v "$tool" >/dev/null || { echo "content_peers: $tool is not installed" >&2; exit 1; }
done
if [ ! -d "$peers/node_modules/midi-file" ] || [ ! -d "$peers/node_modules/@tonejs/midi" ]; then
  (cd "$peers" && npm install --no-audit --no-fund --no-package-lock --silent)
fi

cpu=${PITCHRUN_BENCH_CPU:-$(( $(nproc) - 1 ))}
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench_content_parse" --write-midi "$tmp"

run_bench() { # binary, output file, extra arguments
  local bin=$1 out=$2
  shift 2
  "${pin[@]}" "$build/$bin" "$@" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$tmp/$out" --benchmark_out_format=json > /dev/null
}

# The speed of a shared machine drifts over minutes, and a JavaScript process settles into one
# of several speeds (what its JIT made of the parser). So the npm parsers and our reader are
# measured in three rounds, one right after the other within a round and the peers in a fresh
# process each round; the report compares the two sides round by round and judges the median
# round.
for round in 1 2 3; do
  echo "round $round of 3: the npm parsers..." >&2
  "${pin[@]}" node "$peers/parse.mjs" midi-file "$tmp"/content_10k.mid "$tmp"/content_1m.mid > "$tmp/peers_$round.jsonl"
  "${pin[@]}" node "$peers/parse.mjs" @tonejs/midi "$tmp"/content_10k.mid "$tmp"/content_1m.mid >> "$tmp/peers_$round.jsonl"
  echo "round $round of 3: our reader..." >&2
  run_bench bench_content_parse "ours_$round.json"
done
echo "midi-file on the 50 MB file (one round: a parse takes seconds), our cold heap, decryption..." >&2
"${pin[@]}" node "$peers/parse.mjs" midi-file "$tmp"/content_50m.mid > "$tmp/peers_once.jsonl"
run_bench bench_content_parse ours_cold.json --cold-heap --benchmark_filter=BM_Parse
run_bench bench_content_crypto crypto.json
# openssl speed at the block sizes of our decryption benchmark, one "bytes result" line each.
: > "$tmp/openssl.txt"
for bytes in 16384 1048576 16777216; do
  echo "$bytes $("${pin[@]}" openssl speed -evp aes-256-cbc -decrypt -bytes "$bytes" -seconds 3 2>/dev/null | tail -n 1)" >> "$tmp/openssl.txt"
done

node "$peers/report.mjs" "$tmp"
