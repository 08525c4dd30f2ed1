// OGG Vorbis (libvorbisfile) and FLAC (libsndfile) probing and decoding.
#include "engine/audio_file.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace engine {
namespace {

// An opened Vorbis file, closed with its scope.
class VorbisFile {
public:
    bool open(const std::filesystem::path& file, std::string& error) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            error = "audio file " + file.string() + " is missing";
            return false;
        }
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) {
            error = "audio file " + file.string() + " cannot be read";
            return false;
        }
        if (ov_open_callbacks(f, &vf_, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
            std::fclose(f);
            error = "audio file " + file.string() + " is not an OGG Vorbis file";
            return false;
        }
        open_ = true;
        const vorbis_info* vi = ov_info(&vf_, -1);
        const double length = ov_time_total(&vf_, -1);
        if (!vi || vi->channels < 1 || vi->rate <= 0 || length <= 0) {
            error = "audio file " + file.string() + " holds no sound";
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

// An opened FLAC file, closed with its scope.
class FlacFile {
public:
    bool open(const std::filesystem::path& file, std::string& error) {
        sf_ = sf_open(file.c_str(), SFM_READ, &sfInfo_);
        if (!sf_ || (sfInfo_.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC) {
            error = "audio file " + file.string() + " is not a FLAC file";
            return false;
        }
        if (sfInfo_.channels < 1 || sfInfo_.samplerate <= 0 || sfInfo_.frames <= 0) {
            error = "audio file " + file.string() + " holds no sound";
            return false;
        }
        info_ = {static_cast<double>(sfInfo_.frames) / sfInfo_.samplerate, sfInfo_.samplerate,
                 sfInfo_.channels};
        return true;
    }
    ~FlacFile() {
        if (sf_) sf_close(sf_);
    }
    SNDFILE* get() { return sf_; }
    sf_count_t frames() const { return sfInfo_.frames; }
    const AudioFileInfo& info() const { return info_; }

private:
    SNDFILE* sf_ = nullptr;
    SF_INFO sfInfo_{};
    AudioFileInfo info_;
};

// Whether the file starts as a FLAC stream does ("fLaC"); anything else is taken for OGG Vorbis,
// whose reader says what is wrong with it.
bool isFlac(const std::filesystem::path& file) {
    std::array<char, 4> magic{};
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    const bool read = std::fread(magic.data(), 1, magic.size(), f) == magic.size();
    std::fclose(f);
    return read && std::memcmp(magic.data(), "fLaC", magic.size()) == 0;
}

std::shared_ptr<AudioPcm> decodeFlac(const std::filesystem::path& file, std::string& error) {
    FlacFile ff;
    if (!ff.open(file, error)) return nullptr;
    auto pcm = std::make_shared<AudioPcm>();
    pcm->rate = ff.info().rate;
    pcm->channels = ff.info().channels;
    pcm->samples.resize(static_cast<std::size_t>(ff.frames()) *
                        static_cast<std::size_t>(pcm->channels));
    const sf_count_t got = sf_readf_float(ff.get(), pcm->samples.data(), ff.frames());
    if (got != ff.frames()) {
        error = "audio file " + file.string() + " is damaged";
        return nullptr;
    }
    return pcm;
}

} // namespace

std::optional<AudioFileInfo> probeAudioFile(const std::filesystem::path& file, std::string& error) {
    if (isFlac(file)) {
        FlacFile ff;
        if (!ff.open(file, error)) return std::nullopt;
        return ff.info();
    }
    VorbisFile vf;
    if (!vf.open(file, error)) return std::nullopt;
    return vf.info();
}

std::shared_ptr<AudioPcm> decodeAudioFile(const std::filesystem::path& file, std::string& error) {
    if (isFlac(file)) return decodeFlac(file, error);
    VorbisFile vf;
    if (!vf.open(file, error)) return nullptr;
    auto pcm = std::make_shared<AudioPcm>();
    pcm->rate = vf.info().rate;
    pcm->channels = vf.info().channels;
    pcm->samples.reserve(static_cast<std::size_t>(vf.info().length * pcm->rate + 1) *
                         static_cast<std::size_t>(pcm->channels));
    int section = 0;
    while (true) {
        float** channels = nullptr;
        const long frames = ov_read_float(vf.get(), &channels, 4096, &section);
        if (frames == 0) break;
        if (frames < 0) {
            if (frames == OV_HOLE) continue; // a gap in the stream: go on after it
            error = "audio file " + file.string() + " is damaged";
            return nullptr;
        }
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < pcm->channels; ++c)
                pcm->samples.push_back(channels[c][i]);
    }
    return pcm;
}

} // namespace engine
