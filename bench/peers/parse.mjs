// Parses MIDI files with the npm parsers and prints one JSON line per parser and file:
// {"parser", "file", "bytes", "medianMBps", "runs"}. Usage: node parse.mjs PARSER FILE...
// PARSER is midi-file or @tonejs/midi. Each file is read into memory once; only parsing is timed.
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

for (const file of files) {
  const buf = readFileSync(file);
  parse(buf); // warm-up, and a failure here stops the script
  const times = [];
  const budgetMs = 3000;
  const start = performance.now();
  while (times.length < 5 || (performance.now() - start < budgetMs && times.length < 1000)) {
    const t0 = performance.now();
    parse(buf);
    times.push(performance.now() - t0);
    if (performance.now() - start > 4 * budgetMs) break;
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const mbps = buf.length / 1e6 / (median / 1000);
  console.log(JSON.stringify({ parser: name, file: basename(file), bytes: buf.length, medianMBps: mbps, runs: times.length }));
}
