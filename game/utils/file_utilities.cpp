// FileUtilities: paths confined to the persistent data folder, writes that replace a file in one
// rename, and the game data key setting read once.
#include "game/utils/file_utilities.h"

#include "engine/file_request.h"
#include "engine/platform.h"
#include "engine/replace_file.h"
#include "game/utils/encryption.h"
#include "game/utils/setting_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

namespace Kestrune::Utils {

namespace fs = std::filesystem;

namespace {

// The game data key setting, shipped beside the other assets.
SettingFile& keySetting() {
    // Built on the first call and shared by the three key functions below, so a file set through
    // one is the file the others use.
    static SettingFile setting("PITCHRUN_GAME_KEY", "game_key.json");
    return setting;
}

// Throws the same exception type as the std::filesystem calls here, so a caller can handle both
// with one catch.
[[noreturn]] void throwFileError(const char* what, const fs::path& path, int err) {
    throw fs::filesystem_error(what, path, std::error_code(err, std::system_category()));
}

} // namespace

// ---- key setting

std::string FileUtilities::ENCYPT_GAME_KEY() {
    return keySetting().Text("ENCYPT_GAME_KEY");
}

void FileUtilities::SetGameKeyFile(const fs::path& path) {
    keySetting().SetFile(path);
}

fs::path FileUtilities::GameKeyFile() {
    return keySetting().File();
}

// ---- paths

fs::path FileUtilities::Resolve(std::string_view filePath, bool isAbsolutePath) {
    // Absolute paths are used as given; confinement to the data folder applies to relative ones
    // only.
    if (isAbsolutePath) return fs::path(filePath);
    // Joined as text: a leading "/" does not make the path absolute.
    while (!filePath.empty() && filePath.front() == '/')
        filePath.remove_prefix(1);
    const fs::path root = engine::persistentDataPath();
    // "//saves/a.json" has become "saves/a.json" by now, while "" and "/" are both empty and mean
    // the data folder itself.
    if (filePath.empty()) return root;
    std::string error;
    fs::path full = engine::resolveInside(root, filePath, error);
    // An empty path from resolveInside means refusal, with the reason in `error`. It becomes an
    // exception, so callers never go on with an empty path.
    if (full.empty()) throw std::invalid_argument(error);
    return full;
}

std::string FileUtilities::GetWritablePath(std::string_view relativeFilePath) {
    // Ends in a slash so that a file name can be appended directly; GetWritableFolder returns the
    // folder without adding one.
    if (relativeFilePath.empty()) return GetWritableFolder() + "/";
    return Resolve(relativeFilePath, false).string();
}

std::string FileUtilities::GetWritableFolder() {
    return engine::persistentDataPath().string();
}

void FileUtilities::CreateDirectory(std::string_view folder) {
    fs::create_directories(Resolve(folder, false));
}

// ---- files

std::optional<FileUtilities::Bytes> FileUtilities::LoadFile(std::string_view filePath,
                                                            bool isAbsolutePath) {
    if (filePath.empty()) return std::nullopt;
    const fs::path path = Resolve(filePath, isAbsolutePath);
    // None means no such regular file, which includes a folder; an empty file gives an empty byte
    // array instead.
    if (!fs::is_regular_file(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    // A failed open need not set errno, and code 0 would read as success, so EIO takes its place.
    if (!in) throwFileError("cannot read file", path, errno ? errno : EIO);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throwFileError("cannot read file", path, EIO);
    return bytes;
}

std::optional<std::vector<std::string>> FileUtilities::GetFiles(std::string_view directoryPath,
                                                                bool isAbsolutePath) {
    if (directoryPath.empty()) return std::nullopt;
    const fs::path dir = Resolve(directoryPath, isAbsolutePath);
    if (!fs::is_directory(dir)) return std::nullopt;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    // Directory iteration has no defined order. Sorting fixes it, comparing text: "10.txt" comes
    // before "9.txt".
    std::sort(files.begin(), files.end());
    return files;
}

bool FileUtilities::IsFileExist(std::string_view filePath, bool isAbsolutePath) {
    if (filePath.empty()) return false;
    const fs::path path = Resolve(filePath, isAbsolutePath);
    // The check also creates missing parent folders: asking for "a/b.json" leaves folder "a"
    // behind even when the answer is false.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    return fs::is_regular_file(path);
}

std::optional<std::string> FileUtilities::SaveFile(std::span<const std::uint8_t> bytes,
                                                   std::string_view filePath, bool isAbsolutePath,
                                                   bool) {
    if (filePath.empty()) return std::nullopt;
    const fs::path path = Resolve(filePath, isAbsolutePath);
    engine::replaceFile(path, bytes);
    return path.string();
}

std::optional<std::string> FileUtilities::SaveFileOtherThread(std::span<const std::uint8_t> bytes,
                                                              std::string_view filePath) {
    // Runs on the calling thread and returns after the write; `true` makes the path absolute, so
    // it is not placed under the data folder.
    return SaveFile(bytes, filePath, true);
}

bool FileUtilities::DeleteFile(std::string_view filePath, bool isAbsolutePath) {
    if (filePath.empty()) return false;
    const fs::path path = Resolve(filePath, isAbsolutePath);
    // Folders are refused here, since fs::remove would delete an empty one.
    if (!fs::is_regular_file(path)) return false;
    return fs::remove(path);
}

// ---- text data

std::string FileUtilities::EncodeData(std::string_view rawText) {
    if (!IS_ENCYPT_GAME) return std::string(rawText);
    return Encryption::Encrypt(rawText, ENCYPT_GAME_KEY());
}

std::string FileUtilities::DecodeData(std::string_view encodeText) {
    if (!IS_ENCYPT_GAME) return std::string(encodeText);
    std::string fallback;
    std::string decoded = Encryption::Decrypt(encodeText, ENCYPT_GAME_KEY(), [&](bool ok) {
        // On failure the input itself is kept, so text stored unencrypted still loads. A first
        // call with true may precede the false one and changes nothing.
        if (!ok) fallback = std::string(encodeText);
    });
    // Empty input that fails leaves `fallback` empty too, but Decrypt then returns "", so the
    // result is the same.
    return fallback.empty() ? decoded : fallback;
}

} // namespace Kestrune::Utils
