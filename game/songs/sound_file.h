// Sound files for the player's songs, read and written with libsndfile: WAV, FLAC, OGG (Vorbis
// or Opus) and MP3, whatever the installed libsndfile decodes. A decode gives the whole file as
// one mono channel (the channels averaged) for analysis; the song's audio is written as OGG
// Vorbis, the one format the game plays.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kestrune::Songs {

// A decode or encode failure; the message names the file.
class SoundFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MonoSound {
    int rate = 0;                   // samples per second
    std::vector<float> samples;     // -1 .. 1
    bool oggVorbis = false;         // the file is already OGG Vorbis (it can be used as it is)
    int channels = 0;               // of the file
    std::vector<float> interleaved; // the file's own channels, when asked for, at most two and
                                    // not OGG Vorbis (which is used as it is)
    double length() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0; }
};

// The whole file as one channel. Throws SoundFileError when it cannot be opened or decoded.
MonoSound DecodeSoundFile(const std::filesystem::path& file, bool keepChannels = false);

// Writes interleaved stereo samples at `rate` as OGG Vorbis (quality 0.4) to `file`.
void WriteOggVorbis(const std::filesystem::path& file, const std::vector<float>& interleaved,
                    int channels, int rate);

} // namespace Kestrune::Songs
