// Platform facts for the desktop and headless builds, read from the environment and /proc-like
// files of this machine, all behind one mutex.
#include "engine/platform.h"

#include "engine/assets_folder.h"
#include "engine/log.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

namespace engine {
namespace {

// Zero-based index into the quality names. It is both the level in effect at start and the one
// from which qualityDetail gives 1, so changing it moves both.
constexpr int kStartQuality = 3;

// The mutex guards every field except quit, which is atomic and is read and set without it. The
// mutex is not recursive: a function that holds it must not call another function here that locks
// it, or the thread would wait for itself.
struct PlatformState {
    std::mutex mutex;
    ApplicationInfo app;
    std::optional<DeviceInfo> device; // read from the machine on first use
    std::filesystem::path dataOverride;
    // Empty until a folder has been created successfully. After a failure it stays as it was, so
    // the next call tries again.
    std::filesystem::path createdDataPath; // the data folder already created, to skip re-creating
    std::filesystem::path streamingOverride;
    std::string lastUrl;
    UrlOpener opener;
    std::string clipboard;
    ClipboardWriter clipboardWriter;
    // Never empty: the index is the quality level, and the clamps against size() - 1 need at least
    // one name.
    std::vector<std::string> qualityNames{"Fastest", "Fast",      "Simple",
                                          "Good",    "Beautiful", "Fantastic"};
    int quality = kStartQuality; // "Good"
    std::atomic<bool> quit{false};
};

// A function-local static is built once, on first use, even when several threads arrive together,
// so it also serves callers that run during static initialisation.
PlatformState& state() {
    static PlatformState s;
    return s;
}

// The predicate takes unsigned char because std::isspace is undefined for negative values, which a
// plain char can hold for non-ASCII bytes. The reverse search ends on the last character to keep,
// and base() turns that into the position just after it. A text of blanks is already empty after
// the first erase.
std::string trim(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// A file that cannot be opened gives an empty string, just as a blank first line does. readDevice
// relies on this to fall back to another source.
std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return trim(line);
}

// Returns the first PRETTY_NAME value with its surrounding quotes removed, or an empty string when
// the file or the key is absent. Escapes inside the quotes are left as they stand.
std::string osReleaseName() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        // 12 is the length of "PRETTY_NAME=", so the value starts right after the equals sign.
        std::string v = line.substr(12);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
        return v;
    }
    return {};
}

// Each source may fail on its own: its field then keeps its default or takes the next source, and
// the rest is still filled in. deviceInfo calls this with the mutex held, so nothing in it may
// lock the platform state.
DeviceInfo readDevice() {
    DeviceInfo d;
    char host[256] = {};
    // The array starts zeroed and the call is told one byte less than its size, so the last byte
    // stays zero and the name is terminated even if it was cut short.
    if (gethostname(host, sizeof host - 1) == 0) d.name = host;
    utsname u{};
    const bool haveUname = uname(&u) == 0;
    d.model = firstLine("/sys/class/dmi/id/product_name");
    if (d.model.empty() && haveUname) d.model = u.machine;
    if (haveUname) {
        d.operatingSystem = std::string(u.sysname) + " " + u.release;
        if (auto pretty = osReleaseName(); !pretty.empty()) d.operatingSystem += " " + pretty;
        // The pointer size tells how this program was built, not what the kernel supports: a
        // 32-bit build on a 64-bit system reports " 32bit".
        d.operatingSystem += sizeof(void*) == 8 ? " 64bit" : " 32bit";
    }
    // Message language: LANGUAGE (first of its list), then LC_ALL, LC_MESSAGES, LANG.
    std::string locale;
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // A variable that is set but empty counts as unset, and the search goes on to the next
        // one.
        if (v && *v) {
            locale = v;
            locale = locale.substr(0, locale.find(':'));
            break;
        }
    }
    // With none of the variables set, the locale is empty and the result is "Unknown", which
    // replaces the "English" that DeviceInfo starts with.
    d.language = languageFromLocale(locale);
    return d;
}

// Only works out the path and creates nothing. It takes no lock, so persistentDataPath can call it
// while holding the mutex. The environment is read again on each call.
std::filesystem::path defaultDataPath() {
    // XDG requires an absolute XDG_DATA_HOME; a relative one is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "pitchrun";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "pitchrun";
    // Last resort when neither variable gives a usable folder.
    return std::filesystem::temp_directory_path() / "pitchrun";
}

} // namespace

// The switch has no default so that compilers can warn when a new enum value lacks a case. The
// return after it serves values outside the enum.
const char* runtimePlatformName(RuntimePlatform platform) {
    switch (platform) {
    case RuntimePlatform::LinuxPlayer:
        return "LinuxPlayer";
    case RuntimePlatform::WindowsPlayer:
        return "WindowsPlayer";
    case RuntimePlatform::OSXPlayer:
        return "OSXPlayer";
    case RuntimePlatform::Android:
        return "Android";
    case RuntimePlatform::IPhonePlayer:
        return "IPhonePlayer";
    }
    return "LinuxPlayer";
}

const char* deviceTypeName(DeviceType type) {
    switch (type) {
    case DeviceType::Unknown:
        return "Unknown";
    case DeviceType::Handheld:
        return "Handheld";
    case DeviceType::Console:
        return "Console";
    case DeviceType::Desktop:
        return "Desktop";
    }
    return "Unknown";
}

// Splits the text into a language and an optional region and stops at the first other character:
// "pt_BR.UTF-8" gives "pt" and "BR", and the encoding is ignored. Letter case is normalised, so
// "PT-br" gives the same. An empty text matches no entry and ends as "Unknown".
std::string languageFromLocale(std::string_view locale) {
    // "C" and "POSIX" are the untranslated (English) messages of the system.
    if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "English";
    std::string lang, region;
    size_t i = 0;
    while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
        lang += static_cast<char>(std::tolower(static_cast<unsigned char>(locale[i++])));
    if (i < locale.size() && (locale[i] == '_' || locale[i] == '-')) {
        ++i;
        while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
            region += static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i++])));
    }
    // Chinese is the one language whose name depends on the region, which may also be a script:
    // "zh_TW" and "zh-Hant" are traditional, while "zh", "zh_CN" and any other region are
    // simplified.
    if (lang == "zh") {
        if (region == "TW" || region == "HK" || region == "MO" || region == "HANT")
            return "ChineseTraditional";
        return "ChineseSimplified";
    }
    struct Entry {
        const char* code;
        const char* name;
    };
    // Several codes may share one name, as nb, nn and no do.
    static constexpr Entry kNames[] = {
        {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},
        {"be", "Belarusian"},    {"bg", "Bulgarian"},     {"ca", "Catalan"},
        {"cs", "Czech"},         {"da", "Danish"},        {"nl", "Dutch"},
        {"en", "English"},       {"et", "Estonian"},      {"fo", "Faroese"},
        {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},
        {"el", "Greek"},         {"he", "Hebrew"},        {"hu", "Hungarian"},
        {"is", "Icelandic"},     {"id", "Indonesian"},    {"it", "Italian"},
        {"ja", "Japanese"},      {"ko", "Korean"},        {"lv", "Latvian"},
        {"lt", "Lithuanian"},    {"nb", "Norwegian"},     {"nn", "Norwegian"},
        {"no", "Norwegian"},     {"pl", "Polish"},        {"pt", "Portuguese"},
        {"ro", "Romanian"},      {"ru", "Russian"},       {"hr", "SerboCroatian"},
        {"sr", "SerboCroatian"}, {"sh", "SerboCroatian"}, {"sk", "Slovak"},
        {"sl", "Slovenian"},     {"es", "Spanish"},       {"sv", "Swedish"},
        {"th", "Thai"},          {"tr", "Turkish"},       {"uk", "Ukrainian"},
        {"vi", "Vietnamese"},    {"hi", "Hindi"},
    };
    // The whole code must match, so a three-letter code such as "fil" is not taken for "fi".
    for (const auto& e : kNames)
        if (lang == e.code) return e.name;
    return "Unknown";
}

ApplicationInfo applicationInfo() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The copy to return is made before the lock is released, so callers never hold a reference
    // into the shared state.
    return s.app;
}

void setApplicationInfo(ApplicationInfo info) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.app = std::move(info);
}

DeviceInfo deviceInfo() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Read once and then kept: later changes to the environment or the host name do not show. A
    // value stored by setDeviceInfo before the first call means the machine is not read at all.
    if (!s.device) s.device = readDevice();
    return *s.device;
}

void setDeviceInfo(DeviceInfo info) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.device = std::move(info);
}

std::filesystem::path persistentDataPath() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::filesystem::path folder = s.dataOverride.empty() ? defaultDataPath() : s.dataOverride;
    // The folder is compared with the last one created, so switching the override makes the new
    // folder on the next call while repeated calls skip the file system work.
    if (folder != s.createdDataPath) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            logError("Cannot create the data folder " + folder.string() + ": " + ec.message());
        else
            s.createdDataPath = folder;
    }
    // The path is returned even when the folder could not be created; the caller then meets the
    // failure when it uses the path.
    return folder;
}

std::filesystem::path defaultPersistentDataPath() {
    return defaultDataPath();
}

void setPersistentDataPath(const std::filesystem::path& folder) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Stores the path only; the folder is created by the next persistentDataPath call.
    s.dataOverride = folder;
}

std::filesystem::path streamingAssetsPath() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.streamingOverride.empty()) return s.streamingOverride;
    return assetsPath() / "StreamingAssets";
}

void setStreamingAssetsPath(const std::filesystem::path& folder) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.streamingOverride = folder;
}

namespace {

// A value the platform was handed (an address, clipboard text): recorded under the lock, with
// the hook installed for it taken out to be called outside the lock.
template <class Hook> Hook record(std::string& slot, const Hook& hook, std::string_view value) {
    // The caller passes references into the state without holding the lock. That only forms the
    // references; the hook and the slot are first read or written here, under the lock.
    std::lock_guard lock(state().mutex);
    slot = std::string(value);
    return hook;
}
std::string recorded(const std::string& slot) {
    std::lock_guard lock(state().mutex);
    return slot;
}
template <class Hook> void install(Hook& slot, Hook hook) {
    std::lock_guard lock(state().mutex);
    slot = std::move(hook);
}

} // namespace

void openUrl(std::string_view url) {
    auto& s = state();
    // The opener is a copy and runs without the lock, so it may itself call lastOpenedUrl or
    // setUrlOpener without deadlock. The address is recorded before the opener runs.
    if (UrlOpener opener = record(s.lastUrl, s.opener, url))
        opener(std::string(url));
    else
        logInfo("Open URL: " + std::string(url));
}

std::string lastOpenedUrl() {
    return recorded(state().lastUrl);
}

void setUrlOpener(UrlOpener opener) {
    install(state().opener, std::move(opener));
}

std::string fileUrl(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // Without an absolute form, the path is used as it was given.
    if (ec) absolute = file;
    const std::string path = absolute.generic_string();
    std::string url = "file://";
    if (path.empty() || path.front() != '/') url += '/'; // a drive letter
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' ||
            c == ':') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // The high four bits give the first digit and the low four the second: a space, 0x20,
            // gives "20". The byte must be unsigned, or the shift could give a negative index.
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

bool setClipboardText(std::string_view text) {
    auto& s = state();
    ClipboardWriter writer = record(s.clipboard, s.clipboardWriter, text);
    // With no writer installed, recording alone counts as success. The text stays recorded even if
    // the writer returns false.
    return !writer || writer(std::string(text));
}

std::string lastClipboardText() {
    return recorded(state().clipboard);
}

void setClipboardWriter(ClipboardWriter writer) {
    install(state().clipboardWriter, std::move(writer));
}

void requestQuit() {
    state().quit.store(true);
}
bool quitRequested() {
    return state().quit.load();
}
void clearQuitRequest() {
    state().quit.store(false);
}

std::vector<std::string> qualityLevelNames() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.qualityNames;
}

void setQualityLevelNames(std::vector<std::string> names) {
    // An empty list is refused before the lock is taken, which keeps the rule that at least one
    // name exists.
    if (names.empty()) {
        logError("Quality levels: at least one level name is needed; names left unchanged");
        return;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.qualityNames = std::move(names);
    // Must follow the assignment, as it uses the new size: level 5 with three new names becomes 2.
    s.quality = std::clamp(s.quality, 0, static_cast<int>(s.qualityNames.size()) - 1);
}

float qualityDetail() {
    const int level = qualityLevel();
    // Level 0 gives 1/4 and level 2 gives 3/4; level 5 would give 6/4 and is capped at 1. The
    // divisor is fixed, so a list of other names does not change the steps.
    return std::min(1.0f, static_cast<float>(level + 1) / static_cast<float>(kStartQuality + 1));
}

int qualityLevel() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.quality;
}

int setQualityLevel(int level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.quality = std::clamp(level, 0, static_cast<int>(s.qualityNames.size()) - 1);
    return s.quality;
}

std::string qualityLevelName(int level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Unlike setQualityLevel, this does not clamp, so a caller can tell a level outside the list
    // by the empty name.
    if (level < 0 || level >= static_cast<int>(s.qualityNames.size())) return {};
    return s.qualityNames[static_cast<size_t>(level)];
}

} // namespace engine
