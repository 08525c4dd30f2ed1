// Catalogue reading and the unlock type's names.
#include "game/screens/song.h"

#include "engine/assets_folder.h"
#include "engine/audio_file.h"
#include "engine/json_file.h"
#include "engine/regular_file.h"
#include "game/content/beat_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

// Turns catalogue JSON into songs and then ties each song to its sound file. Parsing checks every
// entry and gives a song with audio a clip that holds just a name and a length; LoadFile then has
// ResolveAudio find and probe the files, which either replaces that clip or clears it and records
// the reason. The same work can be done per song: ProbeSongAudio or LocateSongAudio gathers the
// facts without changing the song, and ApplyAudioProbe writes them into it. A malformed entry
// throws and ends the whole load, while a bad sound file costs only the songs that use it their
// audio.
const char* TypeSongName(TypeSong type) {
    switch (type) {
    case TypeSong::Default:
        return "Default";
    case TypeSong::Ad:
        return "Ad";
    case TypeSong::Currency_Soft:
        return "Currency_Soft";
    }
    return "Default";
}

std::optional<TypeSong> TypeSongFromName(std::string_view name) {
    // Matching goes through TypeSongName, so both directions share one spelling. A new unlock type
    // has to be added to this list as well, or its name would be refused.
    for (TypeSong t : {TypeSong::Default, TypeSong::Ad, TypeSong::Currency_Soft})
        if (name == TypeSongName(t)) return t;
    return std::nullopt;
}

namespace {

using json = nlohmann::ordered_json;

[[noreturn]] void fail(std::string_view source, const std::string& what) {
    throw std::runtime_error("Song catalogue " + std::string(source) + ": " + what);
}

// An audio file name must stay inside the assets folder: relative, without "..".
bool isSafeRelativePath(const std::string& name) {
    // A path handed to the system ends at the first NUL, so a name holding one could open a
    // different file from the one checked here.
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    std::filesystem::path p(name);
    // The root parts are tested separately because on Windows "C:x.ogg" and "\x.ogg" are not
    // absolute, yet joining either to a folder would leave that folder.
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    // Whole path parts are compared: "audio/../x.ogg" is refused, while "a..b.ogg" passes.
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

// Throws at the first field that breaks a rule, naming the source, the song's position and the
// field. With `checkId` false the id must still be present, but its value is ignored.
Song readSong(const json& e, size_t index, std::string_view source, bool checkId = true) {
    const std::string where = "song " + std::to_string(index);
    if (!e.is_object()) fail(source, where + " is not an object");
    auto field = [&](const char* name) -> const json& {
        auto it = e.find(name);
        if (it == e.end()) fail(source, where + ": missing field '" + name + "'");
        return *it;
    };
    auto text = [&](const char* name) {
        const json& v = field(name);
        if (!v.is_string()) fail(source, where + ": field '" + name + "' must be a text");
        return v.get<std::string>();
    };
    auto number = [&](const char* name) {
        const json& v = field(name);
        // The type is tested first, because converting a non-number would throw the JSON library's
        // own error instead of this message.
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0)
            fail(source, where + ": field '" + name + "' must be a number of 0 or more");
        return v.get<double>();
    };

    Song s;
    const json& id = field("id");
    // An id written as 1.0 is refused too, since the parser reads it as a floating-point number.
    if (checkId &&
        (!id.is_number_integer() || id.get<long long>() != static_cast<long long>(index)))
        fail(source,
             where + ": field 'id' must equal the song's position " + std::to_string(index));
    s.id = static_cast<int>(index);
    s.s_Name = text("s_Name");
    s.name_bin = text("name_bin");
    // The name is checked with its ending, as a file name: "../x" becomes "../x.bin" and is
    // refused.
    if (!isSafeRelativePath(s.name_bin + ".bin"))
        fail(source, where +
                         ": field 'name_bin' must name a file inside the catalogue's folder, "
                         "not \"" +
                         s.name_bin + "\"");
    const double distance = number("distanceBeat");
    // Kept as a float: a larger value would become infinity and keep no beat at all.
    if (distance > static_cast<double>(std::numeric_limits<float>::max()))
        fail(source, where + ": field 'distanceBeat' must be a number from 0 to " +
                         Kestrune::Data::FormatFloat(std::numeric_limits<float>::max()));
    s.distanceBeat = static_cast<float>(distance);
    const std::string type = text("typeSong");
    auto t = TypeSongFromName(type);
    if (!t)
        fail(source, where + ": field 'typeSong' must be \"Default\", \"Ad\" or \"Currency_Soft\"");
    s.typeSong = *t;
    s.s_TimeBeat = text("s_TimeBeat");
    const json& audio = field("audio");
    // A song without audio ends here, so `audio_length` is required only beside a file name.
    if (audio.is_null()) return s;
    if (!audio.is_string() || !isSafeRelativePath(audio.get<std::string>()))
        fail(source, where + ": field 'audio' must be null or a relative file name inside the "
                             "assets folder");
    // This clip has no file yet; applyProbe replaces it with one that does.
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = audio.get<std::string>();
    clip->length = number("audio_length");
    // number() lets 0 through, which is valid for `distanceBeat` but not for a clip's length.
    if (clip->length <= 0) fail(source, where + ": field 'audio_length' must be more than 0");
    s.audio = std::move(clip);
    return s;
}

} // namespace

std::shared_ptr<DataSong> DataSong::Parse(std::string_view text, std::string_view source,
                                          std::filesystem::path assetsFolder) {
    json doc;
    try {
        doc = engine::parseJson(text, "Song catalogue " + std::string(source));
    } catch (const engine::JsonError& e) {
        // Rethrown as std::runtime_error, so a caller meets one exception type for bad JSON and
        // bad entries alike.
        throw std::runtime_error(e.what());
    }
    // The order matters: `doc["songs"]` throws a library error on a non-object and would insert a
    // null member where the key is absent.
    if (!doc.is_object() || !doc.contains("songs") || !doc["songs"].is_array())
        fail(source, "expected an object with a \"songs\" array");
    auto data = std::make_shared<DataSong>();
    data->assetsFolder = std::move(assetsFolder);
    const json& songs = doc["songs"];
    data->songs.reserve(songs.size());
    for (size_t i = 0; i < songs.size(); ++i)
        data->songs.push_back(readSong(songs[i], i, source));
    return data;
}

std::filesystem::path DataSong::ShippedFile() {
    return engine::assetsPath() / "songs.json";
}

std::shared_ptr<DataSong> DataSong::LoadFile(const std::filesystem::path& file) {
    std::string error;
    const auto text = engine::readRegularFile(file, kMaxFileBytes, "song catalogue", error);
    if (!text) throw std::runtime_error(error);
    auto data = Parse(*text, file.string(), file.parent_path());
    // A bare file name such as "songs.json" has an empty parent path; "." stands for the working
    // directory then.
    std::vector<std::filesystem::path> folders{data->assetsFolder.empty() ? "."
                                                                          : data->assetsFolder};
    std::error_code ec;
    // Keeps one folder from being searched, and named in messages, twice. When the comparison
    // fails, for instance because a folder does not exist, it yields false and the shipped folder
    // is added.
    if (const auto shipped = engine::assetsPath();
        !std::filesystem::equivalent(shipped, folders.front(), ec))
        folders.push_back(shipped);
    data->ResolveAudio(folders);
    return data;
}

namespace {

struct Probe {
    std::optional<engine::AudioFileInfo> info;
    std::string error;
};

// Where the audio file named `name` is found in `folders` (empty when in none).
std::filesystem::path findAudio(const std::string& name,
                                const std::vector<std::filesystem::path>& folders) {
    std::error_code ec;
    // The first folder holding the name wins. Links are not followed, so a link to nothing counts
    // as found and fails later when read, rather than being reported missing.
    for (const auto& folder : folders)
        if (std::filesystem::exists(std::filesystem::symlink_status(folder / name, ec)))
            return folder / name;
    return {};
}

// Gives the song its clip from the probe of `found`, or takes its audio away with the reason.
void applyProbe(Song& song, const std::filesystem::path& found, const Probe* probe,
                const std::vector<std::filesystem::path>& folders) {
    const std::string name = song.audio->name;
    // Has to come before any use of `probe`: ResolveAudio passes null when no file was found.
    if (found.empty()) {
        song.audioError = "audio file " + name + " is missing";
        if (!folders.empty()) {
            song.audioError += " (looked in";
            for (size_t i = 0; i < folders.size(); ++i)
                song.audioError += (i ? ", " : " ") + folders[i].string();
            song.audioError += ")";
        }
        song.audio = nullptr;
        return;
    }
    if (!probe->info) {
        song.audioError = probe->error;
        // Set only for a file that was found but gave no info; a missing file leaves the flag as
        // it was.
        song.damaged = true;
        song.audio = nullptr;
        return;
    }
    // A file shorter than the catalogue says is cut off: its sound, and the run's clock, would
    // stop part-way through the song.
    const double whole = song.audio->length;
    if (std::string cut = engine::audioLengthFault(name, probe->info->length, whole);
        !cut.empty()) {
        song.audioError = std::move(cut);
        song.audio = nullptr;
        return;
    }
    // A new clip is built because the song holds its clip as const. The measured length becomes
    // the playing length, and the catalogue's stays in `wholeLength`.
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = name;
    clip->file = found;
    clip->length = probe->info->length;
    clip->wholeLength = whole; // a decode that gives less is refused all the same
    song.audio = std::move(clip);
}

} // namespace

void DataSong::ResolveAudio(const std::vector<std::filesystem::path>& folders) {
    // Songs may share a sound file (a long catalogue often does): each file is probed once.
    std::unordered_map<std::string, Probe> probed;
    for (Song& song : songs) {
        if (!song.audio) continue;
        const std::filesystem::path found = findAudio(song.audio->name, folders);
        Probe* probe = nullptr;
        if (!found.empty()) {
            // Keyed by the path found, not the catalogue's name. A failed probe is kept as well,
            // so every song sharing the file gets the same error without another read.
            auto [it, fresh] = probed.try_emplace(found.string());
            if (fresh) it->second.info = engine::probeAudioFile(found, it->second.error);
            probe = &it->second;
        }
        applyProbe(song, found, probe, folders);
    }
}

DataSong::AudioProbe DataSong::ProbeSongAudio(const Song& song,
                                              const std::vector<std::filesystem::path>& folders) {
    AudioProbe out;
    if (!song.audio) return out;
    out.found = findAudio(song.audio->name, folders);
    // With no file found, both `info` and `error` stay empty, and the empty `found` tells
    // applyProbe that the file is missing.
    if (!out.found.empty()) out.info = engine::probeAudioFile(out.found, out.error);
    return out;
}

DataSong::AudioProbe DataSong::LocateSongAudio(const Song& song,
                                               const std::vector<std::filesystem::path>& folders) {
    AudioProbe out;
    if (!song.audio) return out;
    out.found = findAudio(song.audio->name, folders);
    if (!out.found.empty() &&
        engine::looksReadable(out.found, std::numeric_limits<std::size_t>::max(), "audio file",
                              out.error))
        out.info = engine::AudioFileInfo{song.audio->length, 0, 0};
    // The catalogue's length stands in for a measured one, so applyProbe compares it with itself
    // and the clip gets equal `length` and `wholeLength`.
    return out;
}

void DataSong::ApplyAudioProbe(Song& song, const AudioProbe& probe,
                               const std::vector<std::filesystem::path>& folders) {
    if (!song.audio) return;
    // Repacked so that both routes end in the same applyProbe and give the same results and
    // messages.
    const Probe p{probe.info, probe.error};
    applyProbe(song, probe.found, &p, folders);
}

Song DataSong::ParseEntry(const nlohmann::ordered_json& entry, size_t index,
                          std::string_view source) {
    // `index` still becomes the song's `id`, whatever the entry says.
    return readSong(entry, index, source, false);
}

void DataSong::MarkDamaged(const engine::AudioClip* clip, const std::string& why) {
    if (!clip) return;
    // Songs are matched by clip object, not by file name. `clip` is only compared, never read, so
    // it does not matter if clearing `audio` releases its last owner.
    for (Song& song : songs)
        if (song.audio.get() == clip) {
            song.audioError = why;
            song.audio = nullptr;
            // Counts songs, not calls: a clip shared by three songs adds 3.
            ++damageMarks;
        }
}
