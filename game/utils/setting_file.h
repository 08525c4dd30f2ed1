// SettingFile: a setting that ships with the game as a small JSON object in a file, read once on
// first use and kept in memory. Its path is, first to last: the one given to SetFile, an
// environment variable, and a default file (a relative default is taken inside the game's assets
// folder, engine/assets_folder.h, when it is read). Error messages name the file and the field,
// never a value, so a setting that holds a key can be read through it safely. Thread-safe.
//
//   static SettingFile keySetting("PITCHRUN_GAME_KEY", "game_key.json");
//   std::string key = keySetting.Text("ENCYPT_GAME_KEY");
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Kestrune::Utils {

// The setting file is missing, is not a JSON object, or lacks a field.
class SettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SettingFile {
public:
    SettingFile(std::string environmentVariable, std::filesystem::path defaultFile);

    // The non-empty text of `field`. Raises SettingError when the file cannot be read, is not a
    // JSON object, or has no such text.
    std::string Text(std::string_view field);

    // Reads from this file from now on (tests, tools); an empty path goes back to the
    // environment variable and the default. The next use reloads the file.
    void SetFile(const std::filesystem::path& path);
    std::filesystem::path File();

private:
    std::filesystem::path FileLocked() const;

    std::mutex mutex_;
    std::string environmentVariable_;
    std::filesystem::path defaultFile_;
    std::optional<std::filesystem::path> override_;
    std::optional<std::map<std::string, std::string, std::less<>>> texts_; // string fields
};

} // namespace Kestrune::Utils
