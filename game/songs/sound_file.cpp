// Decoding and encoding sound files with libsndfile.
#include "game/songs/sound_file.h"

#include "engine/audio_file.h"
#include "engine/regular_file.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>

namespace Kestrune::Songs {

namespace {

constexpr int kMaxChannels = engine::kMaxAudioChannels;
constexpr int kMaxRate = engine::kMaxAudioRate;

struct CloseSndfile {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, CloseSndfile>;

} // namespace

MonoSound DecodeSoundFile(const std::filesystem::path& file, bool keepChannels) {
    std::string error;
    engine::RegularFile opened;
    if (!opened.open(file, "audio file", error)) throw SoundFileError(error);
    SF_INFO info{};
    SndfileHandle f(sf_open_fd(opened.release(), SFM_READ, &info, 1));
    if (!f)
        throw SoundFileError(file.string() + ": not an audio file this tool can decode (" +
                             sf_strerror(nullptr) + ")");
    if (info.channels <= 0 || info.samplerate <= 0)
        throw SoundFileError(file.string() + ": the audio has no channels or no sample rate");
    if (info.channels > kMaxChannels || info.samplerate > kMaxRate)
        throw SoundFileError(file.string() + ": the audio has " + std::to_string(info.channels) +
                             " channels at " + std::to_string(info.samplerate) + " Hz (1 to " +
                             std::to_string(kMaxChannels) + " channels at up to " +
                             std::to_string(kMaxRate) + " Hz are read)");
    // The header's length is a claim (none at all for a stream written to a pipe): it only
    // sizes the first allocation, and the frames read are counted against the bound.
    const auto mostFrames = static_cast<sf_count_t>(engine::kMaxAudioSeconds) * info.samplerate;
    MonoSound out;
    out.rate = info.samplerate;
    out.oggVorbis = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG &&
                    (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
    const auto channels = static_cast<size_t>(info.channels);
    out.channels = info.channels;
    keepChannels = keepChannels && channels <= 2 && !out.oggVorbis; // OGG Vorbis is copied
    if (info.frames > 0 && info.frames <= mostFrames)
        out.samples.reserve(static_cast<size_t>(info.frames));
    sf_count_t frames = 0;
    std::vector<float> block(4096 * channels);
    const float scale = 1.0f / static_cast<float>(info.channels);
    while (true) {
        const sf_count_t got = sf_readf_float(f.get(), block.data(), 4096);
        if (got <= 0) break;
        frames += got;
        if (frames > mostFrames)
            throw SoundFileError(file.string() + ": the audio lasts longer than the " +
                                 std::to_string(engine::kMaxAudioSeconds / 60) +
                                 " minutes a song may last");
        if (keepChannels)
            out.interleaved.insert(out.interleaved.end(), block.begin(),
                                   block.begin() + static_cast<std::ptrdiff_t>(got) *
                                                       static_cast<std::ptrdiff_t>(channels));
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (size_t c = 0; c < channels; ++c)
                sum += block[static_cast<size_t>(i) * channels + c];
            out.samples.push_back(sum * scale);
        }
    }
    if (sf_error(f.get()) != SF_ERR_NO_ERROR)
        throw SoundFileError(file.string() + ": the audio does not decode (" +
                             sf_strerror(f.get()) + ")");
    if (out.samples.empty()) throw SoundFileError(file.string() + ": the audio holds no sound");
    return out;
}

void WriteOggVorbis(const std::filesystem::path& file, const std::vector<float>& interleaved,
                    int channels, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SndfileHandle f(sf_open(file.c_str(), SFM_WRITE, &info));
    if (!f)
        throw SoundFileError(file.string() + ": cannot be written as OGG Vorbis (" +
                             sf_strerror(nullptr) + ")");
    double quality = 0.4;
    sf_command(f.get(), SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    // In blocks: the Vorbis encoder takes each call's frames as one analysis buffer, and a whole
    // song in one call overruns it.
    constexpr sf_count_t kBlock = 4096;
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
    for (sf_count_t at = 0; at < frames; at += kBlock) {
        const sf_count_t n = std::min(kBlock, frames - at);
        if (sf_writef_float(f.get(), interleaved.data() + at * channels, n) != n)
            throw SoundFileError(file.string() + ": cannot be written (" + sf_strerror(f.get()) +
                                 ")");
    }
    f.reset();
}

} // namespace Kestrune::Songs
