// Fuzzes decryption and the whole load path. The input is tried as a content file (it must
// decrypt or fail with DecryptError, and what decrypts must load or fail with MidiLoadError), and
// as a MIDI file that is encrypted, decrypted back to exactly the same bytes and loaded as the
// game loads a content file.
//
// Seeds: our MIDI files. With the fuzz preset built:
//   mkdir -p corpus && build-fuzz/fuzz_content_decrypt -max_total_time=600 corpus assets/midi assets/StreamingAssets
#include "engine/log.h"
#include "game/content/binary_content.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace BC = Kestrune::Synth::BinaryContent;
namespace KC = Kestrune::Content;
namespace KD = Kestrune::Data;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    try {
        const std::vector<std::uint8_t> plain = KC::CryptoHelper::DeCryptContentFile(input);
        if (size == 0 || size % 16 != 0 || plain.size() > size - 1) std::abort();
        try {
            BC::BinaryContentFile file(plain);
        } catch (const BC::MidiLoadError&) {
        }
    } catch (const KC::DecryptError&) {
    }

    const std::vector<std::uint8_t> content = KC::CryptoHelper::EnCryptContentFile(input);
    if (content.size() % 16 != 0 || content.size() <= size || content.size() > size + 16)
        std::abort();
    if (KC::CryptoHelper::DeCryptContentFile(content) !=
        std::vector<std::uint8_t>(input.begin(), input.end()))
        std::abort();
    bool reported = false;
    try {
        KD::NoteGeneration::LoadFileContent(
            content, KD::Difficulty::Easy, [&](const KD::NoteList&) { reported = true; },
            [&](const std::string&) { reported = true; });
        if (!reported) std::abort();
    } catch (const BC::MidiLoadError&) {
    }
    return 0;
}
