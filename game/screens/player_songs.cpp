// Merging the player's songs into the catalogue.
#include "game/screens/player_songs.h"

#include "engine/log.h"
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
#include <memory>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;
namespace KD = Kestrune::Data;

namespace {

// Why the song's beat text cannot serve a run, or empty.
std::string checkBeats(const Song& song) {
    std::string error;
    auto beats = ControlMusic::ParseBeatText(song.s_TimeBeat, &error);
    if (!beats) return error;
    const size_t kept = KD::RetainedBeats(*beats, song.distanceBeat).size();
    if (kept < static_cast<size_t>(ControlMusic::kMinBeats))
        return "its beat text keeps " + std::to_string(kept) + " beats, at least " +
               std::to_string(ControlMusic::kMinBeats) + " are needed";
    return {};
}

fs::path contentFile(const Song& song, const fs::path& folder) {
    return folder / (song.name_bin + ".bin");
}

constexpr const char* kContentRole = "its content file";

// Why the song's content file cannot serve a run, or empty: read and decrypted.
std::string checkContent(const Song& song, const fs::path& folder) {
    std::string error;
    const fs::path content = contentFile(song, folder);
    const auto text =
        engine::readRegularFile(content, KD::kMaxContentFileBytes, kContentRole, error);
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

// Takes away the song's audio for `why`, as found at start-up.
void markUnplayable(Song& song, std::string why) {
    song.unplayable = std::move(why);
    song.damaged = song.damaged || song.unplayable.ends_with("is damaged");
    song.audio = nullptr;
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

// The line that reports an unplayable song.
std::string unplayableLine(const Song& song) {
    return "song " + std::to_string(song.id) + " \"" + song.s_Name +
           "\" cannot be played: " + song.unplayable;
}

// How many entries the songs' room is guessed from, and the most songs it is made for.
constexpr std::size_t kSampledEntries = 64;
constexpr std::uintmax_t kMostReservedSongs = 1'000'000;

} // namespace

PlayerSongsMerge MergePlayerSongs(DataSong& catalogue, const fs::path& dataDir) {
    PlayerSongsMerge out;
    const fs::path folder = KD::PlayerCatalogue::Folder(dataDir);
    const fs::path file = KD::PlayerCatalogue::File(dataDir);
    const size_t first = catalogue.songs.size();
    // Each entry's fields as it is read: the document is never held whole.
    PlayerPrefsController::ForgetProgressIdsFrom(static_cast<int>(first));
    std::error_code sizeError;
    const std::uintmax_t fileBytes = fs::file_size(file, sizeError);
    std::size_t sampledBytes = 0;
    auto parseEntry = [&](nlohmann::ordered_json& entry, size_t i) {
        // The catalogue's room, guessed from the first entries' size: a long catalogue then
        // needs no doubling of the songs (each doubling holds the old songs and the new room at
        // once). A guess too large costs address space only, its pages untouched; too small,
        // the songs grow as they would.
        if (i < kSampledEntries) sampledBytes += entry.dump().size() + 1;
        if (i + 1 == kSampledEntries && !sizeError)
            catalogue.songs.reserve(
                first + std::min<std::uintmax_t>(
                            fileBytes / std::max<std::size_t>(sampledBytes / kSampledEntries, 1),
                            kMostReservedSongs));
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
            if (const auto& id = entry["progress_id"].get_ref<const std::string&>();
                KD::IsProgressId(id))
                PlayerPrefsController::SetProgressId(static_cast<int>(first + i), id);
        catalogue.songs.push_back(std::move(song));
    };
    try {
        KD::PlayerCatalogue::ReadEach(file, parseEntry);
    } catch (const std::exception& e) {
        catalogue.songs.resize(first);
        PlayerPrefsController::ForgetProgressIdsFrom(static_cast<int>(first));
        out.problems.push_back(std::string(e.what()) + "; your songs are left out");
        return out;
    }
    const size_t count = catalogue.songs.size() - first;
    // Then what can be told without reading the files, on several threads: the beat text, and
    // whether the audio file and the content file are there as regular files within their
    // bounds. Reading them (the audio probed, the content decrypted) waits until the song is
    // about to play (CheckPlayerSong): a long catalogue's start opens none of its files. Only
    // the results are made there; the songs take them on this thread.
    catalogue.playerFolder = folder;
    const std::vector<fs::path> folders{folder};
    struct Checked {
        std::unique_ptr<DataSong::AudioProbe> missing; // why the audio file cannot be had
        std::string unplayable;
    };
    std::vector<Checked> checked(count);
    forEachOnThreads(count, [&](size_t i) {
        const Song& song = catalogue.songs[first + i];
        if (!song.unplayable.empty()) return;
        Checked& c = checked[i];
        try {
            if (DataSong::AudioProbe audio = DataSong::LocateSongAudio(song, folders); !audio.info)
                c.missing = std::make_unique<DataSong::AudioProbe>(std::move(audio));
            c.unplayable = checkBeats(song);
            std::string error;
            if (c.unplayable.empty() &&
                !engine::looksReadable(contentFile(song, folder), KD::kMaxContentFileBytes,
                                       kContentRole, error))
                c.unplayable = std::move(error);
        } catch (const std::exception& e) {
            c.unplayable = e.what();
        }
    });
    for (size_t i = 0; i < count; ++i) {
        Song& song = catalogue.songs[first + i];
        if (song.unplayable.empty()) {
            // A file that is there keeps the catalogue's clip (its name and length) until
            // CheckPlayerSong probes it: no path is held per song meanwhile.
            if (checked[i].missing) DataSong::ApplyAudioProbe(song, *checked[i].missing, folders);
            if (!song.audio)
                markUnplayable(song, song.audioError.empty() ? "it has no audio" : song.audioError);
            else if (!checked[i].unplayable.empty())
                markUnplayable(song, std::move(checked[i].unplayable));
            else
                song.filesUnread = true;
        }
        const int number = static_cast<int>(first + i);
        song.id = number;
        song.playerSong = true;
        if (!song.unplayable.empty()) {
            song.audio = nullptr;
            out.problems.push_back(unplayableLine(song));
        }
        ++out.added;
    }
    return out;
}

bool CheckPlayerSong(DataSong& catalogue, int number) {
    if (number < 0 || number >= static_cast<int>(catalogue.songs.size())) return false;
    Song& song = catalogue.songs[static_cast<size_t>(number)];
    if (!song.filesUnread) return song.audio && song.unplayable.empty();
    song.filesUnread = false;
    const std::vector<fs::path> folders{catalogue.playerFolder};
    std::string why;
    try {
        DataSong::ApplyAudioProbe(song, DataSong::ProbeSongAudio(song, folders), folders);
        if (!song.audio)
            why = song.audioError.empty() ? "it has no audio" : song.audioError;
        else
            why = checkContent(song, catalogue.playerFolder);
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (why.empty()) return true;
    markUnplayable(song, std::move(why));
    ++catalogue.damageMarks;
    engine::logWarning(unplayableLine(song));
    return false;
}

// The mark is added only to the returned title; s_Name stays as it was.
std::string ListTitle(const Song& song) {
    return song.playerSong ? kPlayerSongMark + song.s_Name : song.s_Name;
}
