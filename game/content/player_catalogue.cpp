// The player's catalogue file: reading, writing through a rename, and song keys.
#include "game/content/player_catalogue.h"

#include "engine/audio_file.h"
#include "engine/json_file.h"
#include "engine/regular_file.h"
#include "engine/replace_file.h"
#include "game/content/beat_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>    // open
#include <signal.h>   // kill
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
    // Taking the absolute value first means the step is measured away from zero, so a negative
    // time gets the same width as its positive twin. Near 3.6 the step is about 0.00000024, near
    // 0.3 about 0.00000003.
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
        // For 3.3 to 3.6 at 0.3 the slack is about 0.0000005, enough for rounding but far below a
        // gap that is really shorter. A distance of 0 has no slack and drops only times that go
        // backwards.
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

using Document = nlohmann::ordered_json;

// Throws std::runtime_error, which ReadForListing catches for each entry. As it never returns,
// callers can go on to use a value just checked without another branch.
[[noreturn]] void fail(const fs::path& file, const std::string& what) {
    throw std::runtime_error("player's songs " + file.string() + ": " + what);
}

// The whole document, kept as it is for a rewrite: key order, unknown keys and values. Refused
// (by engine::parseJson) when it could not be written back as it reads: a key twice in one
// object, a number beyond a double's range, nesting past the bound.
Document readDocument(const fs::path& file) {
    std::error_code ec;
    // A path with nothing at it reads as an empty catalogue, so the first Append can create the
    // file. symlink_status does not follow links, so a dangling link counts as present and goes on
    // to the reader instead of passing for an empty catalogue.
    if (!fs::exists(fs::symlink_status(file, ec))) return Document{{"songs", Document::array()}};
    std::string error;
    const auto text =
        engine::readRegularFile(file, PlayerCatalogue::kMaxFileBytes, "player's songs", error);
    if (!text) throw std::runtime_error(error);
    Document doc;
    try {
        doc = engine::parseJson(*text, "player's songs " + file.string());
    } catch (const engine::JsonError& e) {
        throw std::runtime_error(e.what());
    }
    // The order matters: indexing a non-const document with a key it lacks would insert that key,
    // so contains comes before doc["songs"]. Callers index "songs" without a check because of this
    // line.
    if (!doc.is_object() || !doc.contains("songs") || !doc["songs"].is_array())
        fail(file, "expected an object with a \"songs\" array");
    return doc;
}

// A name from the catalogue stays inside the songs folder: a relative path without "..".
bool insideFolder(const std::string& name) {
    // An embedded NUL is refused because system calls would end the name there and open a
    // different file from the one checked.
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    const fs::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    // Compared part by part, so "a..b.ogg" passes while "x/../y.ogg" does not.
    for (const auto& part : p)
        if (part == ".." || part == ".") return false;
    return true;
}

// The single place where an entry's fields are checked; reading, listing, appending and removing
// all go through it. Messages count songs from 0, as the array does.
PlayerSongEntry readEntry(const fs::path& file, const Document& e, size_t i) {
    const std::string where = "song " + std::to_string(i);
    if (!e.is_object()) fail(file, where + " is not an object");
    auto text = [&](const char* name) {
        auto it = e.find(name);
        if (it == e.end() || !it->is_string())
            fail(file, where + ": field '" + name + "' must be a text");
        return it->get<std::string>();
    };
    auto number = [&](const char* name, bool required, double most) {
        auto it = e.find(name);
        if (it == e.end() && !required) return 0.0;
        // Written as !(value >= 0) rather than value < 0 so that a NaN would be refused too. An
        // optional field may be absent, but one that is present with a wrong type or range still
        // fails.
        if (it == e.end() || !it->is_number() || !(it->get<double>() >= 0) ||
            it->get<double>() > most)
            fail(file, where + ": field '" + name + "' must be a number from 0 to " +
                           FormatFloat(static_cast<float>(most)));
        return it->get<double>();
    };
    PlayerSongEntry s;
    s.title = text("s_Name");
    s.key = text("name_bin");
    // The key is checked with its extension, as the file it stands for is named.
    if (!insideFolder(s.key + ".bin"))
        fail(file, where + ": field 'name_bin' must name a file inside the songs folder, not \"" +
                       s.key + "\"");
    // The upper bound keeps the conversion defined: a double beyond the float range must not be
    // cast to float.
    s.distanceBeat = static_cast<float>(
        number("distanceBeat", true, static_cast<double>(std::numeric_limits<float>::max())));
    s.beatText = text("s_TimeBeat");
    s.audio = text("audio");
    if (!insideFolder(s.audio))
        fail(file, where + ": field 'audio' must name a file inside the songs folder, not \"" +
                       s.audio + "\"");
    s.audioLength = number("audio_length", true, engine::kMaxAudioSeconds);
    s.tempo = number("tempo", false, 100000);
    // Unlike the other fields, a progress_id of the wrong type is not an error: it reads as absent
    // and leaves progressId empty.
    if (auto it = e.find("progress_id"); it != e.end() && it->is_string())
        s.progressId = it->get<std::string>();
    return s;
}

Document newEntry(const PlayerSongEntry& s, size_t position) {
    Document e = Document::object();
    e["id"] = position;
    e["s_Name"] = s.title;
    e["name_bin"] = s.key;
    // Widening the float directly would put 0.30000001192092896 in the file for 0.3; going through
    // its text avoids those digits.
    e["distanceBeat"] = std::stod(FormatFloat(s.distanceBeat)); // as the float reads
    e["typeSong"] = "Default";
    e["s_TimeBeat"] = s.beatText;
    e["audio"] = s.audio;
    e["audio_length"] = s.audioLength;
    e["tempo"] = s.tempo;
    if (!s.progressId.empty()) e["progress_id"] = s.progressId;
    return e;
}

void writeDocument(const fs::path& file, const Document& doc) {
    try {
        // The text is built before replaceFile starts, so a string that is not UTF-8 makes dump
        // throw while the old file is still untouched. IsUtf8 tells beforehand whether a text
        // would do that.
        engine::replaceFile(file, doc.dump(2) + "\n");
    } catch (const fs::filesystem_error& e) {
        throw std::runtime_error(file.string() + ": cannot be written: " + e.code().message());
    }
}

} // namespace

nlohmann::ordered_json PlayerCatalogue::ReadDocument(const fs::path& file) {
    return readDocument(file);
}

// Hands over the raw entries without readEntry's checks, so onEntry has to validate the fields it
// uses. A missing file means no calls.
void PlayerCatalogue::ReadEach(
    const fs::path& file, const std::function<void(nlohmann::ordered_json&, size_t)>& onEntry) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return;
    try {
        // Read in pieces: a long catalogue's text is not held beside its songs.
        engine::parseJsonListFile(file, PlayerCatalogue::kMaxFileBytes, "player's songs",
                                  "player's songs " + file.string(), "songs", onEntry);
    } catch (const engine::JsonError& e) {
        throw std::runtime_error(e.what());
    }
}

// All or nothing: the first bad entry throws and no list is returned.
std::vector<PlayerSongEntry> PlayerCatalogue::Read(const fs::path& file) {
    const Document doc = readDocument(file);
    std::vector<PlayerSongEntry> out;
    const Document& songs = doc["songs"];
    out.reserve(songs.size());
    for (size_t i = 0; i < songs.size(); ++i)
        out.push_back(readEntry(file, songs[i], i));
    return out;
}

std::vector<PlayerCatalogue::Listed> PlayerCatalogue::ReadForListing(const fs::path& file) {
    const Document doc = readDocument(file);
    std::vector<Listed> out;
    const Document& songs = doc["songs"];
    out.reserve(songs.size());
    for (size_t i = 0; i < songs.size(); ++i) {
        // Only the entry is inside the try, so a bad song becomes an empty entry with its message
        // and keeps its position in the list, while a file that is unreadable as a whole still
        // throws.
        try {
            out.push_back({readEntry(file, songs[i], i), {}});
        } catch (const std::runtime_error& e) {
            out.push_back({std::nullopt, e.what()});
        }
    }
    return out;
}

// Reads, changes and rewrites the whole file without taking a lock, so the caller should hold a
// PlayerCatalogueLock; otherwise two programs adding at once could lose a song. A duplicate key is
// not detected here; UniqueKey is what avoids one.
void PlayerCatalogue::Append(const fs::path& file, const PlayerSongEntry& song) {
    Document doc = readDocument(file);
    Document& songs = doc["songs"];
    for (size_t i = 0; i < songs.size(); ++i)
        readEntry(file, songs[i], i); // a file Read refuses is not written either
    songs.push_back(newEntry(song, songs.size()));
    writeDocument(file, doc);
}

// Removes the first entry with this key; without a match nothing is written. The loop runs on past
// the match because every entry must be valid before the file is rewritten, and every id counts
// towards idsArePositions.
std::optional<PlayerSongEntry> PlayerCatalogue::Remove(const fs::path& file,
                                                       const std::string& key) {
    Document doc = readDocument(file);
    Document& songs = doc["songs"];
    std::optional<PlayerSongEntry> removed;
    size_t at = 0;
    bool idsArePositions = true;
    for (size_t i = 0; i < songs.size(); ++i) {
        PlayerSongEntry s = readEntry(file, songs[i], i);
        const auto id = songs[i].find("id");
        // One id that is missing, not an unsigned integer or out of place marks the numbering as
        // the file's own. Removing the middle song turns ids 0, 1, 2 into 0, 1, but 5, 7, 9 into
        // 5, 9.
        if (id == songs[i].end() || !id->is_number_unsigned() || id->get<std::uint64_t>() != i)
            idsArePositions = false;
        if (!removed && s.key == key) {
            removed = std::move(s);
            at = i;
        }
    }
    if (!removed) return std::nullopt;
    songs.erase(at);
    // Ids that were the entries' positions stay so; ids of the file's own are kept as they are.
    if (idsArePositions)
        for (size_t i = at; i < songs.size(); ++i)
            songs[i]["id"] = i;
    writeDocument(file, doc);
    return removed;
}

bool IsProgressId(const std::string& id) {
    if (id.empty() || id.size() > 40) return false;
    // isalnum depends on the locale, so bytes from 0x80 up are ruled out separately.
    for (unsigned char c : id)
        if (c >= 0x80 || !std::isalnum(c)) return false;
    return true;
}

std::string NewProgressId(const std::vector<PlayerSongEntry>& songs) {
    std::random_device random;
    for (;;) {
        // Two 32-bit draws fill 64 bits. Printed as "p" and 16 hex digits they make 17 characters,
        // which IsProgressId accepts.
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
    // Runs of other characters become one underscore, and none leads or trails: "My Song! (Live)"
    // gives "my_song_live". A title without ASCII letters or digits falls back to "song".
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
    // Files on disk count as well as entries, so a .bin or .ogg that no song lists is not
    // overwritten. Nothing is reserved: the key stays free only while no one else adds.
    auto taken = [&](const std::string& key) {
        for (const PlayerSongEntry& s : songs)
            if (s.key == key) return true;
        std::error_code ec;
        for (const char* ext : {".bin", ".ogg"})
            if (fs::exists(folder / (key + ext), ec)) return true;
        return false;
    };
    // Numbering starts at 2: "song", then "song_2", "song_3". The suffix comes after the
    // 40-character cut, so a key can be longer than 40.
    std::string key = base;
    for (int n = 2; taken(key); ++n)
        key = base + "_" + std::to_string(n);
    return key;
}

// The lock is on a file of its own because rewriting the catalogue replaces it, and a lock on the
// old file would not stop a program opening the new one. The lock file is left in place for the
// same reason.
PlayerCatalogueLock::PlayerCatalogueLock(const fs::path& folder) {
    const fs::path file = folder / ".lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw std::runtime_error(file.string() + ": cannot be opened: " + std::strerror(errno));
    // Waits until the other holder lets go; a signal that interrupts the wait starts it again.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

PlayerCatalogueLock::~PlayerCatalogueLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

namespace {

// The rest of the name is the song key. AddJournal writes it and CleanLeftovers reads it back.
constexpr const char* kJournalPrefix = ".adding-";
constexpr const char* kTemporaryAudioPrefix = "pitchrun-song-";

// A temporary name of mkstemp's: "STEM" + "." or ".tmp-" + six characters.
bool isTemporaryName(const std::string& name) {
    constexpr size_t kRandom = 6;
    if (name.size() < kRandom + 2) return false;
    // "x.json.a1B2c3" has the stem "x.json." and matches; ".json.a1B2c3" does not, as something
    // must come before the mark.
    const std::string stem = name.substr(0, name.size() - kRandom);
    for (const char* mark : {".tmp-", ".ogg.", ".bin.", ".json."})
        if (stem.size() > std::strlen(mark) &&
            stem.compare(stem.size() - std::strlen(mark), std::strlen(mark), mark) == 0)
            return true;
    return false;
}

bool processGone(const std::string& pidText) {
    char* end = nullptr;
    const long pid = std::strtol(pidText.c_str(), &end, 10);
    // Zero and negative numbers are refused because kill takes them as process groups. Text that
    // is no process number counts as not gone, so its file stays.
    if (end == pidText.c_str() || *end != '\0' || pid <= 0) return false;
    // Signal 0 sends nothing and only tests for the process. Any error but ESRCH, such as EPERM
    // for another user's process, means it may still be running.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

// Undoes adds that were cut short. An add still running looks the same as an abandoned one, so
// none may be under way in this folder. The result lists only what was really deleted.
std::vector<fs::path> CleanLeftovers(const fs::path& folder) {
    std::vector<fs::path> removed;
    auto remove = [&](const fs::path& p) {
        std::error_code ec;
        if (fs::remove(p, ec)) removed.push_back(p);
    };
    // Empty optional and empty list differ: without a readable catalogue journals are skipped,
    // while a missing catalogue reads as no songs, so every journalled key counts as unlisted.
    std::optional<std::vector<PlayerSongEntry>> songs;
    try {
        songs = PlayerCatalogue::Read(folder / PlayerCatalogue::kFile);
    } catch (const std::exception&) {
        // A catalogue that cannot be read: no song's files are judged, only temporaries.
    }
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kJournalPrefix, 0) == 0) {
            if (!songs) continue;
            const std::string key = name.substr(std::strlen(kJournalPrefix));
            const bool listed = std::any_of(songs->begin(), songs->end(),
                                            [&](const PlayerSongEntry& s) { return s.key == key; });
            // A listed key means the add got as far as the catalogue, so only its journal goes.
            // Otherwise the song's files go first and the journal last, so a clean-up that is
            // interrupted can be repeated.
            if (!listed && insideFolder(key + ".bin"))
                for (const char* ext : {".bin", ".ogg"})
                    remove(folder / (key + ext));
            remove(it->path());
        } else if (isTemporaryName(name) && it->is_regular_file(ec)) {
            remove(it->path());
        }
    }
    const fs::path temp = fs::temp_directory_path(ec);
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kTemporaryAudioPrefix, 0) != 0) continue;
        // "pitchrun-song-4321-a1B2c3" leaves "4321-a1B2c3", and the part before the dash is the
        // process that made the file.
        const std::string rest = name.substr(std::strlen(kTemporaryAudioPrefix));
        const auto dash = rest.find('-');
        if (dash == std::string::npos || !processGone(rest.substr(0, dash))) continue;
        struct stat st {};
        // The temporary folder is shared, so only this user's regular files are removed; lstat
        // looks at a link itself, not at its target.
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            remove(it->path());
    }
    return removed;
}

// An empty marker whose name says everything. It has to exist before the song's files are written,
// or an interrupted add would leave files that nothing points to.
AddJournal::AddJournal(const fs::path& folder, const std::string& key)
    : file_(folder / (kJournalPrefix + key)) {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error(file_.string() + ": cannot be written: " + std::strerror(errno));
    ::close(fd);
}

// Also runs when an exception unwinds the add, so a journal is left behind when the process ends
// without running destructors.
AddJournal::~AddJournal() {
    done();
}

// Clearing the path makes a second call, such as the destructor's, do nothing.
void AddJournal::done() {
    if (file_.empty()) return;
    std::error_code ec;
    fs::remove(file_, ec);
    file_.clear();
}

std::string TemporaryAudioTemplate() {
    return (fs::temp_directory_path() /
            (kTemporaryAudioPrefix + std::to_string(::getpid()) + "-XXXXXX"))
        .string();
}

// Relies on the JSON library's strict dump, which throws type_error for invalid UTF-8, so the
// answer matches what writeDocument can write.
bool IsUtf8(std::string_view text) {
    try {
        (void)Document(std::string(text)).dump();
        return true;
    } catch (const nlohmann::ordered_json::type_error&) {
        return false;
    }
}

std::string TerminalSafe(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // U+0080..U+009F (C1 controls) are 0xC2 0x80..0x9F in UTF-8.
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F || c1) {
            // The increment consumes the second byte of a C1 pair: 0xC2 0x9B comes out as \x9B,
            // while 0xC2 0xA9 is no control and passes unchanged.
            const unsigned value = c1 ? static_cast<unsigned char>(text[++i]) : c;
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", value);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Creates an empty file in the target's own folder, so it can be renamed over the target within
// one file system. The caller has to rename or remove it; for .ogg, .bin and .json targets
// isTemporaryName recognises one left behind.
fs::path MakeTemporaryBeside(const fs::path& target) {
    std::string tmpl = target.string() + ".XXXXXX";
    // mkstemp writes the chosen characters into tmpl itself, so the string returned below is the
    // real name.
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        throw std::runtime_error(target.string() + ": cannot be written: " + std::strerror(errno));
    // mkstemp makes the file private; the songs folder's files get the usual permissions.
    ::fchmod(fd, static_cast<mode_t>(engine::newFileMode()));
    ::close(fd);
    return tmpl;
}

} // namespace Kestrune::Data
