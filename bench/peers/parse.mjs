// Parses MIDI files with the npm parsers and prints one JSON line per parser and file:
// {"parser", "file", "bytes", "medianMBps", "batches", "parsesPerBatch"}.
// Usage: node parse.mjs PARSER FILE...   PARSER is midi-file or @tonejs/midi.
//
// Measured the way Google Benchmark measures our reader: after a warm-up that lets the JIT
// compile the parser, five batches of parses, each lasting at least half a second; a batch's
// throughput is its bytes over its whole time, so the garbage collection the parses cause is
// counted as it is in our figures (our frees are in our times), and the median batch is
// reported. Each file is read into memory once; only parsing is timed, and every result is kept
// in a sink so that no parse can be optimised away.
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { performance } from "node:perf_hooks";
import midiFile from "midi-file";
import tonejs from "@tonejs/midi";

const parsers = {
  "midi-file": (buf) => midiFile.parseMidi(buf),
  "@tonejs/midi": (buf) => new tonejs.Midi(buf),
};

const [name, ...files] = process.argv.slice(2);
const parse = parsers[name];
if (!parse) {
  console.error(`unknown parser ${name}`);
  process.exit(1);
}

const kWarmUpMs = 1000;
const kBatchMs = 500;
const kBatches = 5;
let sink;

for (const file of files) {
  const buf = readFileSync(file);
  // Warm-up: at least one parse (a failure here stops the script), then until kWarmUpMs.
  let parses = 0;
  const warmStart = performance.now();
  do {
    sink = parse(buf);
    ++parses;
  } while (performance.now() - warmStart < kWarmUpMs);
  // A batch repeats the parse as often as the warm-up suggests fills kBatchMs (at least once).
  const perParseMs = (performance.now() - warmStart) / parses;
  const perBatch = Math.max(1, Math.ceil(kBatchMs / perParseMs));
  const mbps = [];
  for (let b = 0; b < kBatches; ++b) {
    const t0 = performance.now();
    for (let i = 0; i < perBatch; ++i) sink = parse(buf);
    const seconds = (performance.now() - t0) / 1000;
    mbps.push((buf.length * perBatch) / 1e6 / seconds);
  }
  mbps.sort((a, b) => a - b);
  const median = mbps[Math.floor(mbps.length / 2)];
  console.log(
    JSON.stringify({ parser: name, file: basename(file), bytes: buf.length, medianMBps: median, batches: kBatches, parsesPerBatch: perBatch }),
  );
}
if (sink === undefined) process.exit(1);
