// Catalogue reading and the unlock type's names.
#include "game/screens/song.h"

#include "engine/assets_folder.h"
#include "engine/audio_file.h"
#include "game/content/beat_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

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
    for (TypeSong t : {TypeSong::Default, TypeSong::Ad, TypeSong::Currency_Soft})
        if (name == TypeSongName(t)) return t;
    return std::nullopt;
}

namespace {

using nlohmann::json;

[[noreturn]] void fail(std::string_view source, const std::string& what) {
    throw std::runtime_error("Song catalogue " + std::string(source) + ": " + what);
}

// An audio file name must stay inside the assets folder: relative, without "..".
bool isSafeRelativePath(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    std::filesystem::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

Song readSong(const json& e, size_t index, std::string_view source) {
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
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0)
            fail(source, where + ": field '" + name + "' must be a number of 0 or more");
        return v.get<double>();
    };

    Song s;
    const json& id = field("id");
    if (!id.is_number_integer() || id.get<long long>() != static_cast<long long>(index))
        fail(source,
             where + ": field 'id' must equal the song's position " + std::to_string(index));
    s.id = static_cast<int>(index);
    s.s_Name = text("s_Name");
    s.name_bin = text("name_bin");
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
    if (audio.is_null()) return s;
    if (!audio.is_string() || !isSafeRelativePath(audio.get<std::string>()))
        fail(source, where + ": field 'audio' must be null or a relative file name inside the "
                             "assets folder");
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = audio.get<std::string>();
    clip->length = number("audio_length");
    if (clip->length <= 0) fail(source, where + ": field 'audio_length' must be more than 0");
    s.audio = std::move(clip);
    return s;
}

} // namespace

std::shared_ptr<DataSong> DataSong::Parse(std::string_view text, std::string_view source,
                                          std::filesystem::path assetsFolder) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) fail(source, "not valid JSON");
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
    std::ifstream in(file, std::ios::binary);
    if (!in) fail(file.string(), "cannot be read");
    std::ostringstream buf;
    buf << in.rdbuf();
    auto data = Parse(buf.str(), file.string(), file.parent_path());
    std::vector<std::filesystem::path> folders{data->assetsFolder.empty() ? "."
                                                                          : data->assetsFolder};
    std::error_code ec;
    if (const auto shipped = engine::assetsPath();
        !std::filesystem::equivalent(shipped, folders.front(), ec))
        folders.push_back(shipped);
    data->ResolveAudio(folders);
    return data;
}

void DataSong::ResolveAudio(const std::vector<std::filesystem::path>& folders) {
    // Songs may share a sound file (a long catalogue often does): each file is probed once.
    struct Probe {
        std::optional<engine::AudioFileInfo> info;
        std::string error;
    };
    std::unordered_map<std::string, Probe> probed;
    for (Song& song : songs) {
        if (!song.audio) continue;
        const std::string& name = song.audio->name;
        std::filesystem::path found;
        std::error_code ec;
        for (const auto& folder : folders)
            if (std::filesystem::exists(folder / name, ec)) {
                found = folder / name;
                break;
            }
        if (found.empty()) {
            song.audioError = "audio file " + name + " is missing";
            if (!folders.empty()) {
                song.audioError += " (looked in";
                for (size_t i = 0; i < folders.size(); ++i)
                    song.audioError += (i ? ", " : " ") + folders[i].string();
                song.audioError += ")";
            }
            song.audio = nullptr;
            continue;
        }
        auto [it, fresh] = probed.try_emplace(found.string());
        if (fresh) it->second.info = engine::probeAudioFile(found, it->second.error);
        const auto& info = it->second.info;
        if (!info) {
            song.audioError = it->second.error;
            song.damaged = true;
            song.audio = nullptr;
            continue;
        }
        // A file shorter than the catalogue says is cut off: its sound, and the run's clock,
        // would stop part-way through the song.
        const double whole = song.audio->length;
        if (std::string cut = engine::audioLengthFault(name, info->length, whole); !cut.empty()) {
            song.audioError = std::move(cut);
            song.audio = nullptr;
            continue;
        }
        auto clip = std::make_shared<engine::AudioClip>();
        clip->name = name;
        clip->file = found;
        clip->length = info->length;
        clip->wholeLength = whole; // a decode that gives less is refused all the same
        song.audio = std::move(clip);
    }
}

void DataSong::MarkDamaged(const engine::AudioClip* clip, const std::string& why) {
    if (!clip) return;
    for (Song& song : songs)
        if (song.audio.get() == clip) {
            song.audioError = why;
            song.audio = nullptr;
            ++damageMarks;
        }
}
