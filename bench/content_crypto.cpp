// Content decryption throughput (compare: openssl speed -evp aes-256-cbc -decrypt, printed by
// bench/content_peers.sh), the key derivation on its own, and a small content file, which shows
// the content key is derived once per process, not per file.
#include "content_heap.h"
#include "game/content/crypto_helper.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using Kestrune::Content::CryptoHelper;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes contentOfSize(std::size_t size) {
    Bytes plain(size);
    std::uint32_t x = 12345;
    for (auto& b : plain)
        b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    return CryptoHelper::EnCryptContentFile(plain);
}

void BM_DecryptContentFile(benchmark::State& state) {
    const Bytes content = contentOfSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Bytes plain = CryptoHelper::DeCryptContentFile(content);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_DecryptContentFile)
    ->Arg(16 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMicrosecond);

// PBKDF2-HMAC-SHA1, 1000 iterations, with a one-block decryption: what deriving a key costs.
void BM_KeyDerivation(benchmark::State& state) {
    const Bytes password(32, 0x5A);
    const Bytes block = CryptoHelper::AES_Encrypt({}, password);
    for (auto _ : state) {
        Bytes plain = CryptoHelper::AES_Decrypt(block, password);
        benchmark::DoNotOptimize(plain.data());
    }
}
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMicrosecond);

// A 4 KB content file with the process's content key: far below one derivation.
void BM_SmallContentFile(benchmark::State& state) {
    const Bytes content = contentOfSize(4096);
    for (auto _ : state) {
        Bytes plain = CryptoHelper::DeCryptContentFile(content);
        benchmark::DoNotOptimize(plain.data());
    }
}
BENCHMARK(BM_SmallContentFile)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setUpContentBenchHeap(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
