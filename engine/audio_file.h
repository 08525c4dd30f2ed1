// Sound files: OGG Vorbis, read with libvorbisfile, and FLAC, read with libsndfile (told apart
// by the file's first bytes, whatever its name). A probe reads only the headers (cheap, for
// checking a catalogue at start-up); a decode reads the whole file into floats.
#pragma once

#include "engine/audio.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace engine {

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
