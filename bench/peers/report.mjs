// Prints the comparison that bench/content_peers.sh measured: parse throughput of our reader
// beside the npm parsers on the same files, the ratio to the faster peer (goal: at least 10x),
// our throughput as a fraction of a plain byte pass, the whole content-to-notes path, and
// decryption against `openssl speed`. Usage: node report.mjs DIR (the script's output folder).
import { readFileSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2];
const peers = readFileSync(join(dir, "peers.jsonl"), "utf8").trim().split("\n").map((l) => JSON.parse(l));

// Google Benchmark JSON: the median aggregate of each benchmark, by name.
function medians(file) {
  const out = {};
  for (const b of JSON.parse(readFileSync(join(dir, file), "utf8")).benchmarks) {
    if (b.aggregate_name === "median") out[b.run_name] = b;
  }
  return out;
}
const warm = medians("ours.json");
const cold = medians("ours_cold.json");
const crypto = medians("crypto.json");
const mbps = (b) => (b ? b.bytes_per_second / 1e6 : NaN);
const fmt = (v, w = 9) => (Number.isFinite(v) ? v.toFixed(v >= 100 ? 0 : v >= 10 ? 1 : 2) : "-").padStart(w);

const files = ["content_10k.mid", "content_1m.mid", "content_50m.mid"];
let ok = true;
console.log("Parse throughput, MB/s (medians; our heap warm / cold, see bench/content_heap.h)");
console.log("file               ours   ours-cold  midi-file  @tonejs/midi  ours/faster-peer  cold/faster-peer  ours/byte-pass");
files.forEach((file, i) => {
  const ours = mbps(warm[`BM_Parse/${i}`]);
  const oursCold = mbps(cold[`BM_Parse/${i}`]);
  const pass = mbps(warm[`BM_BytePass/${i}`]);
  const mf = peers.find((p) => p.parser === "midi-file" && p.file === file)?.medianMBps;
  const tj = peers.find((p) => p.parser === "@tonejs/midi" && p.file === file)?.medianMBps;
  const faster = Math.max(mf ?? 0, tj ?? 0);
  const ratio = ours / faster;
  if (!(ratio >= 10)) ok = false;
  console.log(
    `${file.padEnd(16)}${fmt(ours)}${fmt(oursCold, 12)}${fmt(mf, 11)}${fmt(tj, 14)}${fmt(ratio, 17)}x${fmt(oursCold / faster, 17)}x${fmt(ours / pass, 15)}`,
  );
});
console.log("\nContent file to note list (decrypt, read, combine, generate Easy), MB/s of content:");
files.forEach((file, i) => console.log(`${file.padEnd(16)}${fmt(mbps(warm[`BM_ContentToNotes/${i}`]))}`));

const openssl = readFileSync(join(dir, "openssl.txt"), "utf8").trim().split(/\s+/).pop();
const opensslMBps = parseFloat(openssl) / 1000; // openssl prints 1000s of bytes per second
console.log("\nDecryption, MB/s:");
for (const [name, b] of Object.entries(crypto)) {
  if (!name.startsWith("BM_DecryptContentFile/")) continue;
  const r = opensslMBps / mbps(b);
  console.log(`${name.padEnd(32)}${fmt(mbps(b))}   openssl speed (16 MB blocks) ${fmt(opensslMBps, 0)}   openssl/ours ${r.toFixed(2)}`);
}
const us = (b) => (b ? (b.real_time * (b.time_unit === "ms" ? 1000 : b.time_unit === "ns" ? 0.001 : 1)).toFixed(1) : "-");
console.log(`key derivation (PBKDF2-HMAC-SHA1, 1000 iterations): ${us(crypto["BM_KeyDerivation"])} us`);
console.log(`4 KB content file with the process's key:           ${us(crypto["BM_SmallContentFile"])} us`);
console.log(ok ? "\nGoal met: at least 10x the faster peer on every size." : "\nGoal NOT met on every size (see ours/faster-peer).");
