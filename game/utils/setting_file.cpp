// SettingFile: read once, string fields kept.
#include "game/utils/setting_file.h"

#include "engine/assets_folder.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace Kestrune::Utils {

// Text fills a map with the file's string fields and answers later calls from it until SetFile
// drops it. The constructor only stores its arguments, so a missing file first shows when Text is
// called. Text and File both get their path from FileLocked.
SettingFile::SettingFile(std::string environmentVariable, std::filesystem::path defaultFile)
    : environmentVariable_(std::move(environmentVariable)), defaultFile_(std::move(defaultFile)) {}

// The caller must already hold mutex_, which is not recursive, so locking again here would
// deadlock.
std::filesystem::path SettingFile::FileLocked() const {
    if (override_) return *override_;
    // A variable set to an empty string counts as unset.
    if (const char* env = std::getenv(environmentVariable_.c_str()); env && *env) return env;
    return defaultFile_.is_relative() ? engine::assetsPath() / defaultFile_ : defaultFile_;
}

std::string SettingFile::Text(std::string_view field) {
    std::lock_guard lock(mutex_);
    const std::filesystem::path path = FileLocked();
    if (!texts_) {
        // Messages name the file only: the parser's own message could quote its contents.
        std::ifstream in(path, std::ios::binary);
        if (!in) throw SettingError("Setting file cannot be read: " + path.string());
        const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
        if (json.is_discarded() || !json.is_object())
            throw SettingError("Setting file is not a JSON object: " + path.string());
        // Reached only after a successful parse, so a failed load is tried again on the next call.
        texts_.emplace();
        // From {"a": "x", "b": 5} only a is kept; asking for b raises the error below.
        for (const auto& [name, value] : json.items())
            if (value.is_string()) texts_->emplace(name, value.get<std::string>());
    }
    const auto it = texts_->find(field);
    if (it == texts_->end() || it->second.empty())
        throw SettingError("Setting file has no " + std::string(field) + " text: " + path.string());
    return it->second;
}

void SettingFile::SetFile(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    if (path.empty())
        override_.reset();
    else
        override_ = path;
    texts_.reset();
}

std::filesystem::path SettingFile::File() {
    std::lock_guard lock(mutex_);
    return FileLocked();
}

} // namespace Kestrune::Utils
