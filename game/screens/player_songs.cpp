// Merging the player's songs into the catalogue.
#include "game/screens/player_songs.h"

#include "game/content/binary_content.h"
#include "game/content/crypto_helper.h"
#include "game/content/player_catalogue.h"
#include "game/run/control_music.h"
#include "game/screens/player_prefs_controller.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
namespace KD = Kestrune::Data;

namespace {

// Why the song's beat text and content file cannot serve a run, or empty.
std::string checkSong(const Song& song, const fs::path& folder) {
    std::string error;
    auto beats = ControlMusic::ParseBeatText(song.s_TimeBeat, &error);
    if (!beats) return error;
    const size_t kept = KD::RetainedBeats(*beats, song.distanceBeat).size();
    if (kept < static_cast<size_t>(ControlMusic::kMinBeats))
        return "its beat text keeps " + std::to_string(kept) + " beats, at least " +
               std::to_string(ControlMusic::kMinBeats) + " are needed";
    const fs::path content = folder / (song.name_bin + ".bin");
    std::ifstream in(content, std::ios::binary);
    if (!in) return "its content file " + content.string() + " is missing";
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    try {
        Kestrune::Synth::BinaryContent::BinaryContentFile file(
            Kestrune::Content::CryptoHelper::DeCryptContentFile(bytes));
    } catch (const std::exception&) {
        return "its content file " + content.string() + " is damaged";
    }
    return {};
}

} // namespace

PlayerSongsMerge MergePlayerSongs(DataSong& catalogue, const fs::path& dataDir) {
    PlayerSongsMerge out;
    const fs::path folder = KD::PlayerCatalogue::Folder(dataDir);
    const fs::path file = KD::PlayerCatalogue::File(dataDir);
    std::vector<std::string> entries;
    try {
        entries = KD::PlayerCatalogue::ReadEntries(file);
    } catch (const std::exception& e) {
        out.problems.push_back(std::string(e.what()) + "; your songs are left out");
        return out;
    }
    PlayerPrefsController::ForgetProgressIdsFrom(static_cast<int>(catalogue.songs.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const int number = static_cast<int>(catalogue.songs.size());
        Song song;
        nlohmann::json entry = nlohmann::json::parse(entries[i]);
        if (entry.is_object()) entry["id"] = 0; // the position in the player's file is not checked
        try {
            const auto one = DataSong::Parse(nlohmann::json{{"songs", {entry}}}.dump(),
                                             file.string() + " entry " + std::to_string(i));
            // The audio file is looked up in the songs folder and probed as the shipped ones are.
            one->ResolveAudio({folder});
            song = one->songs.at(0);
            if (!song.audio)
                song.unplayable = song.audioError.empty() ? "it has no audio" : song.audioError;
            else
                song.unplayable = checkSong(song, folder);
            song.damaged = song.damaged || song.unplayable.ends_with("is damaged");
        } catch (const std::exception& e) {
            song = Song{};
            if (entry.is_object() && entry.contains("s_Name") && entry["s_Name"].is_string())
                song.s_Name = entry["s_Name"].get<std::string>();
            else
                song.s_Name = "Song " + std::to_string(number);
            song.unplayable = e.what();
        }
        song.id = number;
        song.playerSong = true;
        if (entry.is_object() && entry.contains("progress_id") && entry["progress_id"].is_string())
            song.progressId = entry["progress_id"].get<std::string>();
        if (!KD::IsProgressId(song.progressId)) song.progressId.clear();
        PlayerPrefsController::SetProgressId(number, song.progressId);
        if (!song.unplayable.empty()) {
            song.audio = nullptr;
            out.problems.push_back("song " + std::to_string(number) + " \"" + song.s_Name +
                                   "\" cannot be played: " + song.unplayable);
        }
        catalogue.songs.push_back(std::move(song));
        ++out.added;
    }
    return out;
}

std::string ListTitle(const Song& song) {
    return song.playerSong ? kPlayerSongMark + song.s_Name : song.s_Name;
}
