// Facts about the application and the device (identifier, version, device, language, folders),
// opening a web address, the quit request and the render quality levels. Defaults describe this
// machine; the programs and tests override them. Every function here is thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The platform the application runs on, with the names the game compares against.
enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer };
const char* runtimePlatformName(RuntimePlatform platform);

// The kind of device, with the names the game sends on ("Unknown", "Handheld", ...).
enum class DeviceType { Unknown, Handheld, Console, Desktop };
const char* deviceTypeName(DeviceType type);

struct ApplicationInfo {
    std::string identifier = "com.kestrune.pitchrun"; // package / bundle identifier
    std::string version = "0.1.0";
    std::string productName = "PitchRun";
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
};

struct DeviceInfo {
    std::string model; // e.g. the machine's product name
    std::string name;  // the host name
    DeviceType type = DeviceType::Desktop;
    std::string operatingSystem; // e.g. "Linux 6.1.0-18-amd64 Debian GNU/Linux 12 (bookworm) 64bit"
    std::string language = "English"; // an English language name, "Unknown" when not known
};

ApplicationInfo applicationInfo();
void setApplicationInfo(ApplicationInfo info);

// Read from the machine on first use (host name, DMI product name, uname, os-release, locale).
DeviceInfo deviceInfo();
void setDeviceInfo(DeviceInfo info);
// The engine's language name for a POSIX locale text such as "fr_FR.UTF-8"; "Unknown" if unknown.
std::string languageFromLocale(std::string_view locale);

// ---- Folders ----

// Writable folder that survives between runs: $XDG_DATA_HOME/pitchrun, else
// ~/.local/share/pitchrun. Created on first use. An empty override restores the default.
std::filesystem::path persistentDataPath();
void setPersistentDataPath(const std::filesystem::path& folder);
// The folder persistentDataPath() gives without an override; nothing is created.
std::filesystem::path defaultPersistentDataPath();

// Read-only files shipped with the application: StreamingAssets/ in the game's assets folder
// (engine/assets_folder.h) unless overridden. An empty override restores the default.
std::filesystem::path streamingAssetsPath();
void setStreamingAssetsPath(const std::filesystem::path& folder);

// ---- Web addresses ----

// Asks the platform to show a web address. Headless, the address is only logged and recorded;
// a windowed backend installs an opener. No shell ever sees the address.
void openUrl(std::string_view url);
std::string lastOpenedUrl();
using UrlOpener = std::function<void(const std::string& url)>;
void setUrlOpener(UrlOpener opener); // empty: back to log-and-record
// The file: address of a local file (made absolute; every byte but unreserved ones and '/'
// percent-encoded), for openUrl.
std::string fileUrl(const std::filesystem::path& file);

// ---- Clipboard ----

// Puts text on the system clipboard. Headless, the text is only recorded; a windowed backend
// installs a writer. Returns false when the platform refused it.
bool setClipboardText(std::string_view text);
std::string lastClipboardText();
using ClipboardWriter = std::function<bool(const std::string& text)>;
void setClipboardWriter(ClipboardWriter writer); // empty: back to record only

// ---- Quitting ----

// The application asks to quit; the frame loop reads the flag and ends after the current frame.
void requestQuit();
bool quitRequested();
void clearQuitRequest();

// ---- Render quality ----

// Level names, lowest first. Defaults: "Fastest", "Fast", "Simple", "Good", "Beautiful",
// "Fantastic"; the level starts at "Good" (3).
std::vector<std::string> qualityLevelNames();
// Replaces the names (at least one); the current level is clamped into the new list.
void setQualityLevelNames(std::vector<std::string> names);
int qualityLevel();
// Sets the level, clamped to the valid range, and returns the level now in effect.
int setQualityLevel(int level);
std::string qualityLevelName(int level); // "" for a level outside the list
// How much of the optional detail the current level draws, 0..1: every level below the starting
// one draws a quarter less (particles, for one); the starting level and those above draw all.
float qualityDetail();

} // namespace engine
