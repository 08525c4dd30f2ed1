// Where the game's shipped, read-only files are found at run time: the song catalogue
// (songs.json), the content files (StreamingAssets/), the rendered audio (audio/), the key
// settings and the build settings (BuildGame/BuildSetting.json). Nothing here is compiled in:
// the folder is looked for, first to last, in
//   1. the folder the program was told (setAssetsPath, from --assets DIR), else the one the
//      PITCHRUN_ASSETS_DIR environment variable names: when given, it is the only choice;
//   2. PREFIX/share/pitchrun, for a program installed as PREFIX/bin/NAME;
//   3. assets/ beside the program, which the build fills in a build tree.
// A folder qualifies when it holds songs.json. Every function here is thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

inline constexpr const char* kAssetsVariable = "PITCHRUN_ASSETS_DIR";
inline constexpr const char* kAssetsMarker = "songs.json";

// The folder of the running program; empty when the system does not say.
std::filesystem::path programFolder();

// The folders looked in, in order (one when a folder was chosen by option or variable).
std::vector<std::filesystem::path> assetsCandidates();

// The first candidate that qualifies, or none with `error` naming every folder looked in.
std::optional<std::filesystem::path> findAssetsFolder(std::string& error);

// The found folder; when none qualifies, the first candidate, so that a file read from it fails
// with a message that names a sensible place.
std::filesystem::path assetsPath();

// Chooses the folder from now on; an empty path goes back to the search.
void setAssetsPath(const std::filesystem::path& folder);

} // namespace engine
