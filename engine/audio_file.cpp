// OGG Vorbis (libvorbisfile) and FLAC (libsndfile) probing and decoding.
#include "engine/audio_file.h"

#include "engine/regular_file.h"

#include <sndfile.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace engine {
namespace {

// The bounds a sound file from the player or the world must keep: its header's numbers are not
// trusted (a FLAC written to a pipe gives no length, a damaged one any length); the decoded
// samples are counted as they come and a file past these bounds is refused.
constexpr int kMaxChannels = engine::kMaxAudioChannels;
constexpr int kMaxRate = engine::kMaxAudioRate;

std::string named(const std::filesystem::path& file) {
    return "audio file " + file.string();
}

std::string tooLong(const std::filesystem::path& file) {
    return named(file) + " lasts longer than the " + std::to_string(kMaxAudioSeconds / 60) +
           " minutes a song may last";
}

bool formatInBounds(const std::filesystem::path& file, int rate, int channels, std::string& error) {
    if (channels < 1 || channels > kMaxChannels || rate <= 0 || rate > kMaxRate) {
        error = named(file) + " has " + std::to_string(channels) + " channels at " +
                std::to_string(rate) + " Hz (1 to " + std::to_string(kMaxChannels) +
                " channels at up to " + std::to_string(kMaxRate) + " Hz are played)";
        return false;
    }
    return true;
}

// The most frames a file of `rate` may decode to.
std::size_t maxFrames(int rate) {
    return static_cast<std::size_t>(kMaxAudioSeconds) * static_cast<std::size_t>(rate);
}

// A reserve from a header's claim, never more than the bound allows.
std::size_t reserveFor(double claimedFrames, int rate, int channels) {
    if (!(claimedFrames > 0)) return 0;
    const double most = static_cast<double>(maxFrames(rate));
    return static_cast<std::size_t>(std::min(claimedFrames, most) + 1) *
           static_cast<std::size_t>(channels);
}

// libvorbisfile's reads on a descriptor we opened (and checked) ourselves.
std::size_t readFd(void* ptr, std::size_t size, std::size_t count, void* source) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(source));
    const ssize_t n = ::read(fd, ptr, size * count);
    return n <= 0 ? 0 : static_cast<std::size_t>(n) / size;
}
int seekFd(void* source, ogg_int64_t offset, int whence) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(source));
    return ::lseek(fd, static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
}
long tellFd(void* source) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(source));
    return static_cast<long>(::lseek(fd, 0, SEEK_CUR));
}
int closeFd(void* source) {
    return ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(source)));
}

// An opened Vorbis file, closed with its scope.
class VorbisFile {
public:
    bool open(RegularFile file, const std::filesystem::path& name, std::string& error) {
        const ov_callbacks callbacks{readFd, seekFd, closeFd, tellFd};
        const int fd = file.release();
        if (ov_open_callbacks(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), &vf_,
                              nullptr, 0, callbacks) != 0) {
            ::close(fd);
            error = named(name) + " is not an OGG Vorbis file";
            return false;
        }
        open_ = true;
        const vorbis_info* vi = ov_info(&vf_, -1);
        const double length = ov_time_total(&vf_, -1);
        if (!vi || length <= 0) {
            error = named(name) + " holds no sound";
            return false;
        }
        if (!formatInBounds(name, static_cast<int>(vi->rate), vi->channels, error)) return false;
        if (length > kMaxAudioSeconds) {
            error = tooLong(name);
            return false;
        }
        info_ = {length, static_cast<int>(vi->rate), vi->channels};
        return true;
    }
    ~VorbisFile() {
        if (open_) ov_clear(&vf_);
    }
    OggVorbis_File* get() { return &vf_; }
    const AudioFileInfo& info() const { return info_; }

private:
    OggVorbis_File vf_{};
    bool open_ = false;
    AudioFileInfo info_;
};

// An opened FLAC file, closed with its scope. Its header's length is a claim only: a stream
// written to a pipe carries none (0, which libsndfile may report as "unknown"), a damaged one
// any number.
class FlacFile {
public:
    bool open(RegularFile file, const std::filesystem::path& name, std::string& error) {
        if (sf_) sf_close(sf_); // opened again: the stream starts over
        sfInfo_ = {};
        sf_ = sf_open_fd(file.release(), SFM_READ, &sfInfo_, 1);
        if (!sf_ || (sfInfo_.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC) {
            error = named(name) + " is not a FLAC file";
            return false;
        }
        return formatInBounds(name, sfInfo_.samplerate, sfInfo_.channels, error);
    }
    ~FlacFile() {
        if (sf_) sf_close(sf_);
    }
    SNDFILE* get() { return sf_; }
    const SF_INFO& header() const { return sfInfo_; }

private:
    SNDFILE* sf_ = nullptr;
    SF_INFO sfInfo_{};
};

// Whether the file starts as a FLAC stream does ("fLaC"); anything else is taken for OGG Vorbis,
// whose reader says what is wrong with it.
bool isFlac(const RegularFile& file) {
    std::array<char, 4> magic{};
    return ::pread(file.fd(), magic.data(), magic.size(), 0) ==
               static_cast<ssize_t>(magic.size()) &&
           std::memcmp(magic.data(), "fLaC", magic.size()) == 0;
}

// Reads the whole FLAC stream block by block into `samples` (when given) and returns the frames
// read, or none with `error` set: a stream that does not decode, or one past the bounds.
std::optional<std::size_t> readFlac(FlacFile& ff, const std::filesystem::path& name,
                                    std::vector<float>* samples, std::string& error) {
    const int channels = ff.header().channels;
    const std::size_t most = maxFrames(ff.header().samplerate);
    constexpr sf_count_t kBlock = 4096;
    std::vector<float> block(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(channels));
    std::size_t frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(ff.get(), block.data(), kBlock);
        if (got <= 0) break;
        frames += static_cast<std::size_t>(got);
        if (frames > most) {
            error = tooLong(name);
            return std::nullopt;
        }
        if (samples)
            samples->insert(samples->end(), block.begin(),
                            block.begin() + static_cast<std::ptrdiff_t>(got) * channels);
    }
    if (sf_error(ff.get()) != SF_ERR_NO_ERROR) {
        error = named(name) + " is damaged";
        return std::nullopt;
    }
    if (frames == 0) {
        error = named(name) + " holds no sound";
        return std::nullopt;
    }
    return frames;
}

// The header's frame count when it is one to believe (known and within the bounds).
std::optional<std::size_t> believableFrames(const FlacFile& ff) {
    const sf_count_t claimed = ff.header().frames;
    if (claimed <= 0 || claimed == SF_COUNT_MAX) return std::nullopt;
    if (static_cast<std::size_t>(claimed) > maxFrames(ff.header().samplerate)) return std::nullopt;
    return static_cast<std::size_t>(claimed);
}

// Whether the stream holds the `frames`-th frame its header claims: a seek there and a read.
bool lastFrameReads(FlacFile& ff, std::size_t frames) {
    std::vector<float> one(static_cast<std::size_t>(ff.header().channels));
    return sf_seek(ff.get(), static_cast<sf_count_t>(frames) - 1, SEEK_SET) >= 0 &&
           sf_readf_float(ff.get(), one.data(), 1) == 1;
}

std::shared_ptr<AudioPcm> decodeFlac(RegularFile file, const std::filesystem::path& name,
                                     std::string& error) {
    FlacFile ff;
    if (!ff.open(std::move(file), name, error)) return nullptr;
    auto pcm = std::make_shared<AudioPcm>();
    pcm->rate = ff.header().samplerate;
    pcm->channels = ff.header().channels;
    if (auto frames = believableFrames(ff))
        pcm->samples.reserve(*frames * static_cast<std::size_t>(pcm->channels));
    if (!readFlac(ff, name, &pcm->samples, error)) return nullptr;
    return pcm;
}

} // namespace

std::optional<AudioFileInfo> probeAudioFile(const std::filesystem::path& file, std::string& error) {
    RegularFile f;
    if (!f.open(file, "audio file", error)) return std::nullopt;
    if (isFlac(f)) {
        FlacFile ff;
        if (!ff.open(std::move(f), file, error)) return std::nullopt;
        const int rate = ff.header().samplerate;
        std::optional<std::size_t> frames = believableFrames(ff);
        // A file cut short keeps the header that says it is whole: its last frame must read.
        // One that does not is read anew and counted, so the length known at start-up is the
        // sound's own.
        if (frames && !lastFrameReads(ff, *frames)) {
            frames.reset();
            RegularFile again;
            if (!again.open(file, "audio file", error) || !ff.open(std::move(again), file, error))
                return std::nullopt;
        }
        // No length to believe: count the frames (bounded), so the length shown is the sound's.
        if (!frames) frames = readFlac(ff, file, nullptr, error);
        if (!frames) return std::nullopt;
        return AudioFileInfo{static_cast<double>(*frames) / rate, rate, ff.header().channels};
    }
    VorbisFile vf;
    if (!vf.open(std::move(f), file, error)) return std::nullopt;
    return vf.info();
}

std::shared_ptr<AudioPcm> decodeAudioFile(const std::filesystem::path& file, std::string& error) {
    RegularFile f;
    if (!f.open(file, "audio file", error)) return nullptr;
    if (isFlac(f)) return decodeFlac(std::move(f), file, error);
    VorbisFile vf;
    if (!vf.open(std::move(f), file, error)) return nullptr;
    auto pcm = std::make_shared<AudioPcm>();
    pcm->rate = vf.info().rate;
    pcm->channels = vf.info().channels;
    pcm->samples.reserve(reserveFor(vf.info().length * pcm->rate, pcm->rate, pcm->channels));
    const std::size_t most = maxFrames(pcm->rate);
    int section = 0;
    while (true) {
        float** channels = nullptr;
        const long frames = ov_read_float(vf.get(), &channels, 4096, &section);
        if (frames == 0) break;
        if (frames < 0) {
            if (frames == OV_HOLE) continue; // a gap in the stream: go on after it
            error = named(file) + " is damaged";
            return nullptr;
        }
        // A chained stream may change its channel count: read only what the first section has.
        const vorbis_info* vi = ov_info(vf.get(), section);
        if (!vi || vi->channels < pcm->channels) {
            error = named(file) + " is damaged: its channels change within the stream";
            return nullptr;
        }
        if (pcm->frames() + static_cast<std::size_t>(frames) > most) {
            error = tooLong(file);
            return nullptr;
        }
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < pcm->channels; ++c)
                pcm->samples.push_back(channels[c][i]);
    }
    if (pcm->samples.empty()) {
        error = named(file) + " holds no sound";
        return nullptr;
    }
    return pcm;
}

} // namespace engine
