// Sound files: OGG Vorbis, read with libvorbisfile, and FLAC, read with libsndfile (told apart
// by the file's first bytes, whatever its name). A probe reads only the headers (cheap, for
// checking a catalogue at start-up); a decode reads the whole file into floats.
//
// A sound file is outside input: only a regular file is opened (engine/regular_file.h), its
// header's numbers are claims (a FLAC written to a pipe gives no length, a damaged one any
// length), the samples are read block by block and counted, and a file of more than
// kMaxAudioSeconds, 8 channels or 384 kHz is refused with a message. Nothing here throws.
#pragma once

#include "engine/audio.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace engine {

// The longest sound a file may decode to (seconds), and the most channels and highest rate.
constexpr int kMaxAudioSeconds = 30 * 60;
constexpr int kMaxAudioChannels = 8;
constexpr int kMaxAudioRate = 384000;

struct AudioFileInfo {
    double length = 0; // seconds
    int rate = 0;
    int channels = 0;
};

// The file's length and format, or none with `error` saying why it cannot be played ("... is
// missing", "... is not an OGG Vorbis file", "... is not a FLAC file", ...), naming the file.
std::optional<AudioFileInfo> probeAudioFile(const std::filesystem::path& file, std::string& error);
// The whole file decoded, or none with `error` set.
std::shared_ptr<AudioPcm> decodeAudioFile(const std::filesystem::path& file, std::string& error);

} // namespace engine
