// Prints the comparison that bench/content_peers.sh measured: parse throughput of our reader
// beside the npm parsers on the same files, the ratio to the faster peer (goal: at least 10x),
// our throughput as a fraction of a plain byte pass, the whole content-to-notes path, and
// decryption against `openssl speed`. Usage: node report.mjs DIR (the script's output folder).
import { readFileSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2];
const readLines = (file) =>
  readFileSync(join(dir, file), "utf8").trim().split("\n").filter(Boolean).map((l) => JSON.parse(l));

// Google Benchmark JSON: the median aggregate of each benchmark, by name.
function medians(file) {
  const out = {};
  for (const b of JSON.parse(readFileSync(join(dir, file), "utf8")).benchmarks) {
    if (b.aggregate_name === "median") out[b.run_name] = b;
  }
  return out;
}
const mbps = (b) => (b ? b.bytes_per_second / 1e6 : NaN);
const fmt = (v, w = 9) => (Number.isFinite(v) ? v.toFixed(v >= 100 ? 0 : v >= 10 ? 1 : 2) : "-").padStart(w);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The rounds: our figures and the peers' measured right before them (the 50 MB file's peer run,
// made once, stands in every round).
const once = readLines("peers_once.jsonl");
const rounds = [1, 2, 3].map((r) => ({ ours: medians(`ours_${r}.json`), peers: [...readLines(`peers_${r}.jsonl`), ...once] }));
const peerOf = (round, parser, file) => round.peers.find((p) => p.parser === parser && p.file === file)?.medianMBps;
const cold = medians("ours_cold.json");
const crypto = medians("crypto.json");

const files = ["content_10k.mid", "content_1m.mid", "content_50m.mid"];
let ok = true;
console.log("Parse throughput, MB/s (medians; the round with the median ratio; our heap warm / cold, see bench/content_heap.h)");
console.log("file               ours   ours-cold  midi-file  @tonejs/midi  ours/faster-peer  cold/faster-peer  ours/byte-pass");
const perRound = [];
files.forEach((file, i) => {
  const measured = rounds.map((round) => {
    const ours = mbps(round.ours[`BM_Parse/${i}`]);
    const mf = peerOf(round, "midi-file", file);
    const tj = peerOf(round, "@tonejs/midi", file);
    const faster = Math.max(mf ?? 0, tj ?? 0);
    return { ours, mf, tj, faster, ratio: ours / faster, pass: mbps(round.ours[`BM_BytePass/${i}`]) };
  });
  const m = [...measured].sort((a, b) => a.ratio - b.ratio)[1];
  if (!(m.ratio >= 10)) ok = false;
  const oursCold = mbps(cold[`BM_Parse/${i}`]);
  console.log(
    `${file.padEnd(16)}${fmt(m.ours)}${fmt(oursCold, 12)}${fmt(m.mf, 11)}${fmt(m.tj, 14)}${fmt(m.ratio, 17)}x${fmt(oursCold / m.faster, 17)}x${fmt(m.ours / m.pass, 15)}`,
  );
  perRound.push(`${file.padEnd(16)}` + measured.map((x) => `${fmt(x.ours, 0)} vs ${fmt(x.faster, 0)} = ${fmt(x.ratio, 0)}x`).join("   "));
});
console.log("Every round, ours vs the faster peer:");
perRound.forEach((line) => console.log(line));

console.log("\nContent file to note list (decrypt, read, combine, generate Easy), MB/s of content, median round:");
files.forEach((file, i) =>
  console.log(`${file.padEnd(16)}${fmt(median(rounds.map((round) => mbps(round.ours[`BM_ContentToNotes/${i}`]))))}`),
);

// openssl speed at each block size: "bytes result" lines, the result in 1000s of bytes per second.
const openssl = {};
for (const line of readFileSync(join(dir, "openssl.txt"), "utf8").trim().split("\n")) {
  const fields = line.trim().split(/\s+/);
  openssl[fields[0]] = parseFloat(fields[fields.length - 1]) / 1000;
}
console.log("\nDecryption, MB/s (goal: within 1.5x of openssl speed at the same block size):");
for (const [name, b] of Object.entries(crypto)) {
  if (!name.startsWith("BM_DecryptContentFile/")) continue;
  const bytes = name.split("/")[1];
  const r = openssl[bytes] / mbps(b);
  if (!(r <= 1.5)) ok = false;
  console.log(`${name.padEnd(32)}${fmt(mbps(b))}   openssl speed ${fmt(openssl[bytes], 0)}   openssl/ours ${r.toFixed(2)}`);
}
const us = (b) => (b ? (b.real_time * (b.time_unit === "ms" ? 1000 : b.time_unit === "ns" ? 0.001 : 1)).toFixed(1) : "-");
console.log(`key derivation (PBKDF2-HMAC-SHA1, 1000 iterations): ${us(crypto["BM_KeyDerivation"])} us`);
console.log(`4 KB content file with the process's key:           ${us(crypto["BM_SmallContentFile"])} us`);
console.log(
  ok
    ? "\nGoals met: at least 10x the faster peer on every size; decryption within 1.5x of openssl."
    : "\nGoals NOT met (see ours/faster-peer and openssl/ours).",
);
