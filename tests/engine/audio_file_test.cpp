// Sound files: FLAC beside OGG Vorbis, told apart by their first bytes, and clear errors for
// files that cannot be played.
#include "engine/audio_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr int kFrames = kRate / 2; // half a second

// A stereo FLAC file: a 440 Hz sine on the left, its negation at half level on the right.
float left(int i) {
    // M_PI makes the product a double before it is divided, so i / kRate never becomes an integer
    // division.
    return 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * i / kRate));
}
void writeFlac(const std::filesystem::path& file) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples;
    for (int i = 0; i < kFrames; ++i) {
        samples.push_back(left(i));
        samples.push_back(-0.5f * left(i));
    }
    // Counts frames, not floats: 11025 frames take the 22050 interleaved values.
    EXPECT_EQ(sf_writef_float(sf, samples.data(), kFrames), kFrames);
    // Closing finishes the file, which the tests then open again by name.
    sf_close(sf);
}

TEST(AudioFile, FlacIsProbedAndDecodedWhateverItsName) {
    testutil::TempDir dir;
    for (const char* name : {"song.flac", "named_like.ogg"}) {
        SCOPED_TRACE(name);
        writeFlac(dir / name);
        std::string error;
        const auto info = engine::probeAudioFile(dir / name, error);
        ASSERT_TRUE(info) << error;
        EXPECT_NEAR(info->length, 0.5, 1e-9);
        EXPECT_EQ(info->rate, kRate);
        EXPECT_EQ(info->channels, 2);
        const auto pcm = engine::decodeAudioFile(dir / name, error);
        ASSERT_TRUE(pcm) << error;
        ASSERT_EQ(pcm->frames(), static_cast<std::size_t>(kFrames));
        EXPECT_EQ(pcm->rate, kRate);
        double worst = 0;
        for (int i = 0; i < kFrames; ++i) {
            worst = std::max(worst,
                             std::fabs(double(pcm->samples[2 * static_cast<size_t>(i)]) - left(i)));
            // The right channel was written as -0.5 times the left, so adding half the left leaves
            // just the error.
            worst = std::max(
                worst, std::fabs(pcm->samples[2 * static_cast<size_t>(i) + 1] + 0.5 * left(i)));
        }
        // The bound is two steps of 1/32768, which leaves room for rounding.
        EXPECT_LT(worst, 1.0 / 16384); // 16-bit samples
    }
}

TEST(AudioFile, FilesThatCannotBePlayedSayWhy) {
    testutil::TempDir dir;
    writeFlac(dir / "whole.flac");
    // The FLAC header, cut short.
    {
        std::ifstream in(dir / "whole.flac", std::ios::binary);
        // The stream marker, block header and first metadata block of a FLAC file take 4 + 4 + 34
        // = 42 bytes, so 30 bytes keep the marker that identifies the format but end inside that
        // block.
        std::vector<char> bytes(30);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(dir / "cut.flac", std::ios::binary).write(bytes.data(), in.gcount());
    }
    std::ofstream(dir / "text.ogg") << "not a sound at all";
    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case c : {Case{"cut.flac", "cut.flac is not a FLAC file"},
                         Case{"text.ogg", "text.ogg is not an OGG Vorbis file"},
                         Case{"absent.flac", "absent.flac is missing"}}) {
        SCOPED_TRACE(c.name);
        std::string probeError, decodeError;
        EXPECT_FALSE(engine::probeAudioFile(dir / c.name, probeError));
        EXPECT_FALSE(engine::decodeAudioFile(dir / c.name, decodeError));
        EXPECT_NE(probeError.find(c.message), std::string::npos) << probeError;
        // Probing and decoding must fail with the same text, so a caller may report either.
        EXPECT_EQ(decodeError, probeError);
    }
}

} // namespace
