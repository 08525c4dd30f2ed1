// The player's catalogue file: reading, writing through a rename, and song keys.
#include "game/content/player_catalogue.h"

#include "engine/replace_file.h"
#include "game/content/beat_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>    // open
#include <stdlib.h>   // mkstemp
#include <sys/file.h> // flock
#include <sys/stat.h> // fchmod, umask
#include <unistd.h>   // close

namespace Kestrune::Data {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One unit in the last place of `v`'s float.
float ulp(float v) {
    v = std::fabs(v);
    return std::nextafter(v, std::numeric_limits<float>::infinity()) - v;
}

} // namespace

std::vector<float> RetainedBeats(const std::vector<float>& times, float distance) {
    std::vector<float> kept;
    float last = 0;
    for (float t : times) {
        // Two times read from text and the distance are each rounded to a float, so a gap the
        // text gives as exactly `distance` (3.3 to 3.6 at 0.3) can come out a few units in the
        // last place short of it (0.2999992): such a gap counts as the distance it was written.
        const float slack =
            distance > 0 ? 2 * ulp(std::max(std::fabs(t), std::fabs(last))) + ulp(distance) : 0.0f;
        if (t - last >= distance - slack) {
            kept.push_back(t);
            last = t;
        }
    }
    return kept;
}

fs::path PlayerCatalogue::Folder(const fs::path& dataDir) {
    return dataDir / kFolder;
}

fs::path PlayerCatalogue::File(const fs::path& dataDir) {
    return Folder(dataDir) / kFile;
}

namespace {

[[noreturn]] void fail(const fs::path& file, const std::string& what) {
    throw std::runtime_error("player's songs " + file.string() + ": " + what);
}

json readDocument(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return json{{"songs", json::array()}};
    std::ifstream in(file, std::ios::binary);
    if (!in) fail(file, std::string("cannot be read: ") + std::strerror(errno));
    std::ostringstream buf;
    buf << in.rdbuf();
    json doc = json::parse(buf.str(), nullptr, false);
    if (doc.is_discarded()) fail(file, "not valid JSON");
    if (!doc.is_object() || !doc.contains("songs") || !doc["songs"].is_array())
        fail(file, "expected an object with a \"songs\" array");
    return doc;
}

} // namespace

std::vector<std::string> PlayerCatalogue::ReadEntries(const fs::path& file) {
    std::vector<std::string> out;
    const json doc = readDocument(file);
    for (const json& e : doc["songs"])
        out.push_back(e.dump());
    return out;
}

std::vector<PlayerSongEntry> PlayerCatalogue::Read(const fs::path& file) {
    const json doc = readDocument(file);
    std::vector<PlayerSongEntry> out;
    for (size_t i = 0; i < doc["songs"].size(); ++i) {
        const json& e = doc["songs"][i];
        const std::string where = "song " + std::to_string(i);
        if (!e.is_object()) fail(file, where + " is not an object");
        auto text = [&](const char* name) {
            auto it = e.find(name);
            if (it == e.end() || !it->is_string())
                fail(file, where + ": field '" + name + "' must be a text");
            return it->get<std::string>();
        };
        auto number = [&](const char* name, bool required) {
            auto it = e.find(name);
            if (it == e.end() && !required) return 0.0;
            if (it == e.end() || !it->is_number() || !std::isfinite(it->get<double>()))
                fail(file, where + ": field '" + name + "' must be a number");
            return it->get<double>();
        };
        PlayerSongEntry s;
        s.title = text("s_Name");
        s.key = text("name_bin");
        s.distanceBeat = static_cast<float>(number("distanceBeat", true));
        s.beatText = text("s_TimeBeat");
        s.audio = text("audio");
        s.audioLength = number("audio_length", true);
        s.tempo = number("tempo", false);
        if (auto it = e.find("progress_id"); it != e.end() && it->is_string())
            s.progressId = it->get<std::string>();
        out.push_back(std::move(s));
    }
    return out;
}

void PlayerCatalogue::Write(const fs::path& file, const std::vector<PlayerSongEntry>& songs) {
    json list = json::array();
    for (size_t i = 0; i < songs.size(); ++i) {
        const PlayerSongEntry& s = songs[i];
        json e = json::object();
        e["id"] = i;
        e["s_Name"] = s.title;
        e["name_bin"] = s.key;
        e["distanceBeat"] = std::stod(FormatFloat(s.distanceBeat)); // as the float reads
        e["typeSong"] = "Default";
        e["s_TimeBeat"] = s.beatText;
        e["audio"] = s.audio;
        e["audio_length"] = s.audioLength;
        e["tempo"] = s.tempo;
        if (!s.progressId.empty()) e["progress_id"] = s.progressId;
        list.push_back(std::move(e));
    }
    // nlohmann keeps an object's keys sorted; the order does not matter to any reader.
    try {
        engine::replaceFile(file, json{{"songs", list}}.dump(2) + "\n");
    } catch (const fs::filesystem_error& e) {
        throw std::runtime_error(file.string() + ": cannot be written: " + e.code().message());
    }
}

bool IsProgressId(const std::string& id) {
    if (id.empty() || id.size() > 40) return false;
    for (unsigned char c : id)
        if (c >= 0x80 || !std::isalnum(c)) return false;
    return true;
}

std::string NewProgressId(const std::vector<PlayerSongEntry>& songs) {
    std::random_device random;
    for (;;) {
        const std::uint64_t bits = (std::uint64_t{random()} << 32) ^ random();
        char text[20];
        std::snprintf(text, sizeof text, "p%016llx", static_cast<unsigned long long>(bits));
        if (std::none_of(songs.begin(), songs.end(),
                         [&](const PlayerSongEntry& s) { return s.progressId == text; }))
            return text;
    }
}

std::string PlayerCatalogue::UniqueKey(const std::string& title,
                                       const std::vector<PlayerSongEntry>& songs,
                                       const fs::path& folder) {
    std::string base;
    for (unsigned char c : title) {
        if (std::isalnum(c) && c < 0x80)
            base += static_cast<char>(std::tolower(c));
        else if (!base.empty() && base.back() != '_')
            base += '_';
        if (base.size() >= 40) break;
    }
    while (!base.empty() && base.back() == '_')
        base.pop_back();
    if (base.empty()) base = "song";
    auto taken = [&](const std::string& key) {
        for (const PlayerSongEntry& s : songs)
            if (s.key == key) return true;
        std::error_code ec;
        for (const char* ext : {".bin", ".ogg"})
            if (fs::exists(folder / (key + ext), ec)) return true;
        return false;
    };
    std::string key = base;
    for (int n = 2; taken(key); ++n)
        key = base + "_" + std::to_string(n);
    return key;
}

PlayerCatalogueLock::PlayerCatalogueLock(const fs::path& folder) {
    const fs::path file = folder / ".lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw std::runtime_error(file.string() + ": cannot be opened: " + std::strerror(errno));
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

PlayerCatalogueLock::~PlayerCatalogueLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

fs::path MakeTemporaryBeside(const fs::path& target) {
    std::string tmpl = target.string() + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        throw std::runtime_error(target.string() + ": cannot be written: " + std::strerror(errno));
    // mkstemp makes the file private; the songs folder's files get the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    return tmpl;
}

} // namespace Kestrune::Data
