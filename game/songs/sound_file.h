// Sound files for the player's songs, read and written with libsndfile: WAV, FLAC, OGG (Vorbis
// or Opus) and MP3, whatever the installed libsndfile decodes. A decode gives the whole file as
// one mono channel (the channels averaged) for analysis, read in blocks; the song's audio is
// written as OGG Vorbis, the one format the game plays, encoded in blocks straight from the
// source file, so neither holds more than one channel of the song in memory.
#pragma once

#include <filesystem>
#include <functional>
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
    int rate = 0;               // samples per second
    std::vector<float> samples; // -1 .. 1
    bool oggVorbis = false;     // the file is already OGG Vorbis (it can be used as it is)
    int channels = 0;           // of the file
    double length() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0; }
};

struct SoundFileInfo {
    bool oggVorbis = false;
    int channels = 0;
    int rate = 0;
};

// What kind of sound the file holds, without decoding it; throws like DecodeSoundFile.
SoundFileInfo ProbeSoundFile(const std::filesystem::path& file);

// Samples per second from which an analysis decode halves the rate (every pair of samples
// averaged: a low-pass before dropping half); beats and attacks need no more than 22 kHz.
inline constexpr int kHalveFrom = 32000;

// The whole file as one channel, halved in rate from kHalveFrom on when `forAnalysis`;
// `progress` (when given) hears the share decoded, 0 to 1. Throws SoundFileError when it cannot
// be opened or decoded, or when a WAV file holds less sound than its header announces (a file
// cut short).
MonoSound DecodeSoundFile(const std::filesystem::path& file, bool forAnalysis = false,
                          const std::function<void(double)>& progress = {});

// Encodes the sound file `source` as OGG Vorbis (quality 0.4) to `target`, block by block: one
// or two channels as they are, more averaged to one. `target` must exist: it is written over,
// never created. `progress` as for DecodeSoundFile.
void EncodeOggVorbisFrom(const std::filesystem::path& source, const std::filesystem::path& target,
                         const std::function<void(double)>& progress = {});

// Writes interleaved stereo samples at `rate` as OGG Vorbis (quality 0.4) to `file`.
void WriteOggVorbis(const std::filesystem::path& file, const std::vector<float>& interleaved,
                    int channels, int rate);

} // namespace Kestrune::Songs
