// Shared helpers of the content tests: a temporary folder, files, shell commands, and a key
// setting of the tests' own.
#pragma once

#include "game/content/crypto_helper.h"
#include "game/content/midi_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace content_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() /
                ("pitchrun-content-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void writeBytes(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

inline void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string readText(const fs::path& path) {
    const Bytes b = readBytes(path);
    return std::string(b.begin(), b.end());
}

// Three Easy notes at 0.5 s, 1 s and 1.25 s (lanes 2, 0 and 4; the last one held), one note of
// the Normal band, and a tempo track; both tracks are named.
inline Bytes threeNotes() {
    return smf({body({{0, tempo(500000)}, {0, {0xFF, 0x03, 0x05, 'T', 'e', 'm', 'p', 'o'}}}),
                body({{0, {0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'}},
                      {480, noteOn(74)},
                      {500, noteOff(74)},
                      {960, noteOn(72)},
                      {1000, noteOff(72)},
                      {1200, noteOn(76)},
                      {1680, noteOff(76)},
                      {1700, noteOn(86)},
                      {1710, noteOff(86)}})});
}

// The content tool beside the test programs (PITCHRUN_BIN_DIR, else this program's folder).
inline fs::path contentToolPath() {
    if (const char* dir = std::getenv("PITCHRUN_BIN_DIR"); dir && *dir)
        return fs::path(dir) / "pitchrun-content";
    return fs::read_symlink("/proc/self/exe").parent_path() / "pitchrun-content";
}

// One run of the tool: its exit status, standard output and standard error.
struct ToolRun {
    int status;
    std::string out, err;
};

struct CommandResult {
    int status = -1;
    std::string out;
};

// Runs a shell command and returns its exit status and standard output.
inline CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        result.out.append(buf, n);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// The tests' own key setting (not the shipped one); restores the default when it goes.
class TestKey {
public:
    static constexpr const char* kPassPhrase = "Grüße, test key #7!";
    static constexpr const char* kSaltHex = "0102a3b4c5d6e7f8";

    TestKey() {
        writeText(dir_ / "key.json", std::string("{\"passPhrase\": \"") + kPassPhrase +
                                         "\", \"salt\": \"" + kSaltHex + "\"}");
        Kestrune::Content::GlobalKey::SetKeyFile(dir_ / "key.json");
    }
    ~TestKey() { Kestrune::Content::GlobalKey::SetKeyFile({}); }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
};

} // namespace content_test
