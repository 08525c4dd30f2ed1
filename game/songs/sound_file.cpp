// Decoding and encoding sound files with libsndfile.
#include "game/songs/sound_file.h"

#include "engine/audio_file.h"
#include "engine/regular_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace Kestrune::Songs {

namespace {

// Reads sound files into mono floats and writes OGG Vorbis, each libsndfile handle being owned by
// a unique_ptr that closes it on every way out, throws included. Reading goes through openWhole,
// which compares a WAV file's announced and held bytes before openSound checks file kind, channels
// and rate. DecodeSoundFile gathers the whole mono result in memory, while EncodeOggVorbisFrom
// holds one block at a time and WriteOggVorbis takes samples already in memory. Each call opens
// its own handles, so an add can decode and encode the same source on two threads.
struct CloseSndfile {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, CloseSndfile>;

} // namespace

namespace {

SndfileHandle openSound(const std::filesystem::path& file, SF_INFO& info) {
    // Only a regular file: a FIFO would block the open, a device be read for ever.
    std::string error;
    engine::RegularFile opened;
    if (!opened.open(file, "audio file", error)) throw SoundFileError(error);
    // The descriptor leaves RegularFile here, and the final 1 makes libsndfile close it together
    // with the handle.
    SndfileHandle f(sf_open_fd(opened.release(), SFM_READ, &info, 1));
    if (!f)
        throw SoundFileError(file.string() + ": not an audio file this tool can decode (" +
                             sf_strerror(nullptr) + ")");
    if (info.channels <= 0 || info.samplerate <= 0)
        throw SoundFileError(file.string() + ": the audio has no channels or no sample rate");
    // These limits also bound the block buffers of the callers, which hold 4096 frames times the
    // channel count.
    if (info.channels > engine::kMaxAudioChannels || info.samplerate > engine::kMaxAudioRate)
        throw SoundFileError(file.string() + ": the audio has " + std::to_string(info.channels) +
                             " channels at " + std::to_string(info.samplerate) + " Hz (1 to " +
                             std::to_string(engine::kMaxAudioChannels) + " channels at up to " +
                             std::to_string(engine::kMaxAudioRate) + " Hz are read)");
    return f;
}

// Builds the value byte by byte, whatever the machine's byte order: 24 08 00 00 in hex gives 36 +
// 2048 = 2084. The top byte is widened to unsigned first, since shifting it as an int could reach
// the sign bit.
std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// For a RIFF WAVE file: the bytes its data chunk announces and the bytes the file holds after
// the chunk's start, or none for another kind of file (or a data size left open, as streaming
// writers leave it).
std::optional<std::pair<std::uintmax_t, std::uintmax_t>>
wavDataBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    std::uintmax_t at = 12;
    // The walk ends after 64 chunks, whatever sizes their headers claim, and needs room for a full
    // 8-byte chunk header.
    for (int chunks = 0; chunks < 64 && at + 8 <= size; ++chunks) {
        unsigned char chunk[8];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(chunk), 8)) return std::nullopt;
        const std::uint32_t length = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (length == 0 || length == 0xFFFFFFFFu) return std::nullopt;
            // The loop condition keeps this subtraction from going below zero. With the data chunk
            // at 36 in a file of 1044 bytes, 1044 - 44 = 1000 bytes are held.
            return std::make_pair(std::uintmax_t{length}, size - (at + 8));
        }
        // RIFF pads chunks to an even length without counting the pad byte: a chunk of length 5
        // moves on by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

// Both parts must match, because an OGG container can also carry another codec, such as Opus.
bool isOggVorbis(const SF_INFO& info) {
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG &&
           (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
}

// Opens a sound file for reading, refusing a WAV file cut short.
SndfileHandle openWhole(const std::filesystem::path& file, SF_INFO& info) {
    // Only a shortfall is refused; extra bytes may be further chunks after the sound. 1000 bytes
    // announced and 750 held are reported as 75 %.
    if (const auto data = wavDataBytes(file); data && data->second < data->first) {
        char share[32];
        std::snprintf(share, sizeof share, "%.0f %%",
                      100.0 * static_cast<double>(data->second) / static_cast<double>(data->first));
        throw SoundFileError(file.string() + ": the WAV file is cut short: it holds " + share +
                             " of the sound its header announces; copy or export it again");
    }
    return openSound(file, info);
}

} // namespace

SoundFileInfo ProbeSoundFile(const std::filesystem::path& file) {
    SF_INFO info{};
    // The returned handle is a temporary, closed at once; only info is wanted, and no samples are
    // read.
    openWhole(file, info);
    return {isOggVorbis(info), info.channels, info.samplerate};
}

MonoSound DecodeSoundFile(const std::filesystem::path& file, bool forAnalysis,
                          const std::function<void(double)>& progress) {
    SF_INFO info{};
    SndfileHandle f = openWhole(file, info);
    MonoSound out;
    out.oggVorbis = isOggVorbis(info);
    const auto channels = static_cast<size_t>(info.channels);
    out.channels = info.channels;
    // Halving applies only to analysis; other callers get the file's own rate.
    const bool halve = forAnalysis && info.samplerate >= kHalveFrom;
    out.rate = halve ? info.samplerate / 2 : info.samplerate;
    // The header's length is a claim (a false one can be any number): it sizes the first
    // allocation only within the longest song there may be.
    const bool known =
        info.frames > 0 && info.frames < SF_COUNT_MAX &&
        info.frames <= static_cast<sf_count_t>(engine::kMaxAudioSeconds) * info.samplerate;
    // Only a reservation: the vector still grows if the header claimed too little. Ten frames
    // halved reserve 10 / 2 + 1 = 6 places and fill 5.
    if (known) out.samples.reserve(static_cast<size_t>(info.frames) / (halve ? 2 : 1) + 1);
    constexpr sf_count_t kBlock = 4096; // even: pairs never straddle two blocks
    std::vector<float> block(static_cast<size_t>(kBlock) * channels);
    const float scale = 1.0f / static_cast<float>(info.channels);
    sf_count_t done = 0;
    while (true) {
        const sf_count_t got = sf_readf_float(f.get(), block.data(), kBlock);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (size_t c = 0; c < channels; ++c)
                sum += block[static_cast<size_t>(i) * channels + c];
            // Writing in place loses nothing, since index i never passes the samples still to be
            // read: stereo frame 3 reads 6 and 7 and writes 3.
            block[static_cast<size_t>(i)] = sum * scale; // the mono value, in place
        }
        if (halve) {
            // Averages each pair into one sample, which also softens the highest frequencies
            // before the rate drops. An unpaired last frame is left out: 5 frames give 2 samples.
            for (sf_count_t i = 0; i + 1 < got; i += 2)
                out.samples.push_back(
                    0.5f * (block[static_cast<size_t>(i)] + block[static_cast<size_t>(i) + 1]));
        } else {
            // Just the first got values are mono; what follows in the block is old interleaved
            // data.
            out.samples.insert(out.samples.end(), block.begin(), block.begin() + got);
        }
        done += got;
        if (progress && known)
            progress(static_cast<double>(done) / static_cast<double>(info.frames));
    }
    // A read returns no frames both at the end and on an error, so the two are told apart here and
    // a partial decode is thrown away.
    if (sf_error(f.get()) != SF_ERR_NO_ERROR)
        throw SoundFileError(file.string() + ": the audio does not decode (" +
                             sf_strerror(f.get()) + "); the file may be damaged");
    // A file of a single frame also ends here when halved, having no pair to average.
    if (out.samples.empty()) throw SoundFileError(file.string() + ": the audio holds no sound");
    return out;
}

void EncodeOggVorbisFrom(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::function<void(double)>& progress) {
    SF_INFO in{};
    SndfileHandle from = openWhole(source, in);
    // Mono and stereo keep their channels; more are mixed to one, so a 6-channel source becomes
    // mono.
    const int channels = in.channels <= 2 ? in.channels : 1;
    SF_INFO info{};
    info.samplerate = in.samplerate;
    info.channels = channels;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    // Written over, never created: a target removed meanwhile (by the add's signal cleanup,
    // while the process is stopping) is not made again.
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw SoundFileError(target.string() + ": cannot be opened for writing (" +
                             std::strerror(errno) + ")");
    SndfileHandle f(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE)); // closes fd, also on failure
    if (!f)
        throw SoundFileError(target.string() + ": cannot be written as OGG Vorbis (" +
                             sf_strerror(nullptr) + ")");
    double quality = 0.4;
    // Has to come before the first write, as the encoder is set up then and ignores later changes.
    sf_command(f.get(), SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    // In blocks: the Vorbis encoder takes each call's frames as one analysis buffer.
    constexpr sf_count_t kBlock = 4096;
    const auto inChannels = static_cast<size_t>(in.channels);
    std::vector<float> block(static_cast<size_t>(kBlock) * inChannels);
    // No longest-song check as in DecodeSoundFile: here the length only drives progress and sizes
    // no memory.
    const bool known = in.frames > 0 && in.frames < SF_COUNT_MAX;
    sf_count_t done = 0;
    while (true) {
        const sf_count_t got = sf_readf_float(from.get(), block.data(), kBlock);
        if (got <= 0) break;
        // After the mix the block's first got values are whole mono frames, matching the channel
        // count the writer was opened with.
        if (channels != in.channels)
            for (sf_count_t i = 0; i < got; ++i) {
                float sum = 0;
                for (size_t c = 0; c < inChannels; ++c)
                    sum += block[static_cast<size_t>(i) * inChannels + c];
                block[static_cast<size_t>(i)] = sum / static_cast<float>(inChannels);
            }
        if (sf_writef_float(f.get(), block.data(), got) != got)
            throw SoundFileError(target.string() + ": cannot be written (" + sf_strerror(f.get()) +
                                 ")");
        done += got;
        if (progress && known) progress(static_cast<double>(done) / static_cast<double>(in.frames));
    }
    // On a throw the target keeps what was encoded so far; removing it is left to the caller.
    if (sf_error(from.get()) != SF_ERR_NO_ERROR)
        throw SoundFileError(source.string() + ": the audio does not decode (" +
                             sf_strerror(from.get()) + "); the file may be damaged");
    // Closing makes libsndfile encode what the encoder still buffers and end the stream, so the
    // file is complete only after this.
    f.reset();
}

// Unlike EncodeOggVorbisFrom, this opens by name and creates the file when it is absent. Channels
// must be above zero, as the frame count is divided by it.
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
    // Counts whole frames only: 7 floats in stereo make 3 frames and the last float is not
    // written.
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
    for (sf_count_t at = 0; at < frames; at += kBlock) {
        // The last block takes the remainder: 10000 frames go out as 4096, 4096 and 1808.
        const sf_count_t n = std::min(kBlock, frames - at);
        if (sf_writef_float(f.get(), interleaved.data() + at * channels, n) != n)
            throw SoundFileError(file.string() + ": cannot be written (" + sf_strerror(f.get()) +
                                 ")");
    }
    f.reset();
}

} // namespace Kestrune::Songs
