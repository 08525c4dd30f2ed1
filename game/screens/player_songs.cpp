// Merging the player's songs into the catalogue.
#include "game/screens/player_songs.h"

#include "engine/regular_file.h"
#include "game/content/binary_content.h"
#include "game/content/crypto_helper.h"
#include "game/content/note_generation.h"
#include "game/content/player_catalogue.h"
#include "game/run/control_music.h"
#include "game/screens/player_prefs_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>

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
    const auto text =
        engine::readRegularFile(content, KD::kMaxContentFileBytes, "its content file", error);
    if (!text) return error;
    const std::vector<std::uint8_t> bytes(text->begin(), text->end());
    try {
        Kestrune::Synth::BinaryContent::BinaryContentFile file(
            Kestrune::Content::CryptoHelper::DeCryptContentFile(bytes));
    } catch (const std::exception&) {
        return "its content file " + content.string() + " is damaged";
    }
    return {};
}

} // namespace

namespace {

// Runs `work(i)` for every i below `count` on a few threads (probing a long catalogue's files one
// after the other is most of its start). `work` must not throw.
void forEachOnThreads(size_t count, const std::function<void(size_t)>& work) {
    const size_t threads =
        std::min<size_t>({8, std::max(1u, std::thread::hardware_concurrency()), count / 64 + 1});
    std::atomic<size_t> next{0};
    auto body = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;)
            work(i);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(body);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the others do the work
        }
    }
    body();
    for (std::thread& h : helpers)
        h.join();
}

} // namespace

PlayerSongsMerge MergePlayerSongs(DataSong& catalogue, const fs::path& dataDir) {
    PlayerSongsMerge out;
    const fs::path folder = KD::PlayerCatalogue::Folder(dataDir);
    const fs::path file = KD::PlayerCatalogue::File(dataDir);
    const size_t first = catalogue.songs.size();
    // Each entry's fields as it is read: the document is never held whole.
    auto parseEntry = [&](nlohmann::ordered_json& entry, size_t i) {
        Song song;
        try {
            song = DataSong::ParseEntry(entry, i, file.string() + " entry " + std::to_string(i));
        } catch (const std::exception& e) {
            song = Song{};
            if (entry.is_object() && entry.contains("s_Name") && entry["s_Name"].is_string())
                song.s_Name = entry["s_Name"].get<std::string>();
            else
                song.s_Name = "Song " + std::to_string(first + i);
            song.unplayable = e.what();
        }
        if (entry.is_object() && entry.contains("progress_id") && entry["progress_id"].is_string())
            song.progressId = entry["progress_id"].get<std::string>();
        if (!KD::IsProgressId(song.progressId)) song.progressId.clear();
        catalogue.songs.push_back(std::move(song));
    };
    try {
        KD::PlayerCatalogue::ReadEach(file, parseEntry);
    } catch (const std::exception& e) {
        catalogue.songs.resize(first);
        out.problems.push_back(std::string(e.what()) + "; your songs are left out");
        return out;
    }
    PlayerPrefsController::ForgetProgressIdsFrom(static_cast<int>(first));
    const size_t count = catalogue.songs.size() - first;
    // Then the files, on several threads: each song's audio file (looked up in the songs folder
    // and probed as the shipped ones are) and its content file. Only the results are made
    // there; the songs take them on this thread.
    const std::vector<fs::path> folders{folder};
    struct Checked {
        DataSong::AudioProbe audio;
        std::string unplayable;
    };
    std::vector<Checked> checked(count);
    forEachOnThreads(count, [&](size_t i) {
        const Song& song = catalogue.songs[first + i];
        if (!song.unplayable.empty()) return;
        Checked& c = checked[i];
        try {
            c.audio = DataSong::ProbeSongAudio(song, folders);
            if (c.audio.info) c.unplayable = checkSong(song, folder);
        } catch (const std::exception& e) {
            c.unplayable = e.what();
        }
    });
    for (size_t i = 0; i < count; ++i) {
        Song& song = catalogue.songs[first + i];
        if (song.unplayable.empty()) {
            DataSong::ApplyAudioProbe(song, checked[i].audio, folders);
            if (!song.audio)
                song.unplayable = song.audioError.empty() ? "it has no audio" : song.audioError;
            else
                song.unplayable = checked[i].unplayable;
            song.damaged = song.damaged || song.unplayable.ends_with("is damaged");
        }
        const int number = static_cast<int>(first + i);
        song.id = number;
        song.playerSong = true;
        PlayerPrefsController::SetProgressId(number, song.progressId);
        if (!song.unplayable.empty()) {
            song.audio = nullptr;
            out.problems.push_back("song " + std::to_string(number) + " \"" + song.s_Name +
                                   "\" cannot be played: " + song.unplayable);
        }
        ++out.added;
    }
    return out;
}

std::string ListTitle(const Song& song) {
    return song.playerSong ? kPlayerSongMark + song.s_Name : song.s_Name;
}
