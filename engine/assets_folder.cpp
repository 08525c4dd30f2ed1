// Finding the game's shipped files beside the running program.
#include "engine/assets_folder.h"

#include <cstdlib>
#include <mutex>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Resolves the folder of the shipped files from a chosen path, an environment variable or the
// program's location. assetsCandidates builds the ordered list, findAssetsFolder takes the first
// entry holding the marker file, and assetsPath settles for the first entry when none does. The
// chosen path is the only shared state, guarded by its mutex. Results are not cached, so a later
// setAssetsPath affects the next lookup.
struct AssetsState {
    std::mutex mutex;
    fs::path chosen; // set by the program (--assets); empty: search
};

AssetsState& state() {
    static AssetsState s;
    return s;
}

bool qualifies(const fs::path& folder) {
    // With an error code, a folder that cannot be examined counts as not qualifying instead of
    // throwing.
    std::error_code ec;
    return fs::is_regular_file(folder / kAssetsMarker, ec);
}

} // namespace

fs::path programFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : self.parent_path();
}

std::vector<fs::path> assetsCandidates() {
    fs::path chosen;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        chosen = s.chosen;
    }
    // A variable set to an empty string counts as unset.
    if (chosen.empty())
        if (const char* env = std::getenv(kAssetsVariable); env && *env) chosen = env;
    if (!chosen.empty()) {
        std::error_code ec;
        // A relative choice is resolved against the working directory at the time of the call.
        const fs::path absolute = fs::absolute(chosen, ec);
        return {ec ? chosen : absolute};
    }
    const fs::path program = programFolder();
    if (program.empty()) return {};
    // For /opt/x/bin/game this gives /opt/x/share/pitchrun, then /opt/x/bin/assets.
    return {program.parent_path() / "share" / "pitchrun", program / "assets"};
}

std::optional<fs::path> findAssetsFolder(std::string& error) {
    const std::vector<fs::path> candidates = assetsCandidates();
    for (const fs::path& folder : candidates)
        if (qualifies(folder)) return folder;
    if (candidates.empty()) {
        error = "the game's files cannot be found: the program's own folder is unknown; name "
                "their folder with --assets DIR or " +
                std::string(kAssetsVariable);
        return std::nullopt;
    }
    error = "the game's files (" + std::string(kAssetsMarker) + ") are not in ";
    // Two folders read "A or B", three would read "A, B or C".
    for (size_t i = 0; i < candidates.size(); ++i)
        error += (i ? (i + 1 == candidates.size() ? " or " : ", ") : "") + candidates[i].string();
    return std::nullopt;
}

fs::path assetsPath() {
    std::string error;
    if (auto found = findAssetsFolder(error)) return *found;
    const std::vector<fs::path> candidates = assetsCandidates();
    return candidates.empty() ? fs::path("assets") : candidates.front();
}

void setAssetsPath(const fs::path& folder) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.chosen = folder;
}

} // namespace engine
