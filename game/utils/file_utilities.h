// FileUtilities: file and folder operations under the persistent data folder, and the encoding of
// text data before it is written (EncodeData / DecodeData).
//
// A relative path is taken below the persistent data folder (joined with "/"). It must stay
// inside that folder: a path with ".." or a symbolic link leading out raises
// std::invalid_argument. An absolute path is used as given. Absence is reported with none or
// false; file-system errors (permissions, full storage) raise std::filesystem::filesystem_error.
//
// Writes go to a temporary file beside the target, which then replaces the target in one rename,
// so a failed write leaves the previous file as it was. Every operation touches only the file
// system and the settings below, so any thread may call them.
//
// The key of EncodeData / DecodeData (ENCYPT_GAME_KEY) is a setting that ships with the game, a
// JSON file {"ENCYPT_GAME_KEY": text}, read once on first use. Its path is, first to last: the one
// given to SetGameKeyFile, the environment variable PITCHRUN_GAME_KEY, and game_key.json in the
// game's assets folder. The key never appears in a log line or an error message.
#pragma once

#include "game/utils/setting_file.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrune::Utils {

// The key setting is missing or malformed (the file and the field are named, never the key).
using GameKeyError = SettingError;

class FileUtilities {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Whether EncodeData and DecodeData encrypt.
    static inline std::atomic<bool> IS_ENCYPT_GAME{true};

    // The key of EncodeData / DecodeData, read from the key setting once. Raises GameKeyError
    // when the setting cannot be read.
    static std::string ENCYPT_GAME_KEY();
    // Reads the key setting from this file from now on (tests, tools); an empty path goes back
    // to the environment variable and the default. The next use reloads the setting.
    static void SetGameKeyFile(const std::filesystem::path& path);
    static std::filesystem::path GameKeyFile();

    // The persistent data folder + "/" + relativeFilePath (kept inside the folder).
    static std::string GetWritablePath(std::string_view relativeFilePath);
    static std::string GetWritableFolder();
    // Creates `folder` below the persistent data folder if it does not exist.
    static void CreateDirectory(std::string_view folder);

    // None for an empty path or a missing file; otherwise the whole file.
    static std::optional<Bytes> LoadFile(std::string_view filePath, bool isAbsolutePath = false);
    // None for an empty path or a missing folder; otherwise the paths of the files it holds
    // (not recursive), in name order.
    static std::optional<std::vector<std::string>> GetFiles(std::string_view directoryPath,
                                                            bool isAbsolutePath = false);
    // False for an empty path. Otherwise creates the file's parent folder when it is missing, then
    // tells whether the file exists.
    static bool IsFileExist(std::string_view filePath, bool isAbsolutePath = false);
    // None for an empty path. Otherwise creates the parent folder if needed, writes all bytes
    // (replacing an existing file) and returns the full path. `isSaveResource` has no effect.
    static std::optional<std::string> SaveFile(std::span<const std::uint8_t> bytes,
                                               std::string_view filePath,
                                               bool isAbsolutePath = false,
                                               bool isSaveResource = false);
    // SaveFile with an absolute path, meant for worker threads.
    static std::optional<std::string> SaveFileOtherThread(std::span<const std::uint8_t> bytes,
                                                          std::string_view filePath);
    // False for an empty path or a missing file; otherwise deletes it and returns true.
    static bool DeleteFile(std::string_view filePath, bool isAbsolutePath = false);

    // While IS_ENCYPT_GAME: the text encrypted with ENCYPT_GAME_KEY; otherwise unchanged.
    static std::string EncodeData(std::string_view rawText);
    // While IS_ENCYPT_GAME: the decryption of `encodeText`, or `encodeText` unchanged when it
    // cannot be decrypted (data written before encryption was switched on); otherwise unchanged.
    static std::string DecodeData(std::string_view encodeText);

private:
    static std::filesystem::path Resolve(std::string_view filePath, bool isAbsolutePath);
};

} // namespace Kestrune::Utils
