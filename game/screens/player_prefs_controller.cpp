// The per-song progress store over the engine's settings store.
#include "game/screens/player_prefs_controller.h"

#include "engine/settings_store.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Song number -> progress id (empty: keyed by its number), for the player's songs that have
// one. Numbers are dense (the catalogue's positions): a vector holds a long catalogue's ids in
// a third of a map's memory. Written while the catalogue is merged, before any screen runs;
// read on the main thread.
std::vector<std::string>& progressIds() {
    static std::vector<std::string> ids;
    return ids;
}

} // namespace

std::string PlayerPrefsController::Key(const char* prefix, int idmusic) {
    const auto& ids = progressIds();
    if (idmusic >= 0 && static_cast<size_t>(idmusic) < ids.size() &&
        !ids[static_cast<size_t>(idmusic)].empty())
        return prefix + ("_" + ids[static_cast<size_t>(idmusic)]);
    return prefix + std::to_string(idmusic);
}

void PlayerPrefsController::SetProgressId(int number, const std::string& id) {
    if (number < 0) return;
    auto& ids = progressIds();
    const auto at = static_cast<size_t>(number);
    if (id.empty()) {
        if (at < ids.size()) ids[at].clear();
        return;
    }
    if (at >= ids.size()) ids.resize(at + 1);
    ids[at] = id;
}

void PlayerPrefsController::ForgetProgressIdsFrom(int number) {
    auto& ids = progressIds();
    if (static_cast<size_t>(std::max(number, 0)) < ids.size())
        ids.resize(static_cast<size_t>(std::max(number, 0)));
    ids.shrink_to_fit();
}

bool PlayerPrefsController::firtApp() {
    return engine::settings().getInt("firtApp", 0) <= 0;
}

void PlayerPrefsController::setFirtApp(int vl) {
    engine::settings().setInt("firtApp", vl);
}

bool PlayerPrefsController::FirstRunEnded() {
    return engine::settings().getInt("firstRunEnded", 0) > 0;
}

void PlayerPrefsController::SetFirstRunEnded() {
    if (!FirstRunEnded()) engine::settings().setInt("firstRunEnded", 1);
}

int PlayerPrefsController::MusicPlay() {
    return engine::settings().getInt("musicplay", 0);
}

void PlayerPrefsController::MusicPlay(int value) {
    engine::settings().setInt("musicplay", value);
}

void PlayerPrefsController::setHigScoreMusic(int idmusic, int score) {
    engine::settings().setInt(Key("HigScore", idmusic), score);
}

int PlayerPrefsController::getHigScoreMusic(int idmusic) {
    return engine::settings().getInt(Key("HigScore", idmusic), 0);
}

// An absent rank counts as 0, so a first rank of 1 is stored, while a later 1 leaves a stored 3
// alone.
void PlayerPrefsController::setRankMusic(int idmusic, int rank) {
    if (rank > getRankMusic(idmusic)) engine::settings().setInt(Key("rank", idmusic), rank);
}

int PlayerPrefsController::getRankMusic(int idmusic) {
    return engine::settings().getInt(Key("rank", idmusic), 0);
}

void PlayerPrefsController::setLikeMusic(int idmusic, int like) {
    engine::settings().setInt(Key("Like", idmusic), like);
}

bool PlayerPrefsController::getLikeMusic(int idmusic) {
    return engine::settings().getInt(Key("Like", idmusic), 0) > 0;
}

void PlayerPrefsController::setTypeMusic(int idmusic, TypeSong typeSong) {
    engine::settings().setString(Key("typeSong", idmusic), TypeSongName(typeSong));
}

// An absent or unknown name falls back to Default, so only an exact match makes a song Ad.
TypeSong PlayerPrefsController::getTypeMusic(int idmusic) {
    return engine::settings().getString(Key("typeSong", idmusic)) == "Ad" ? TypeSong::Ad
                                                                          : TypeSong::Default;
}

void PlayerPrefsController::InitFirstLaunch(DataSong& data) {
    if (!firtApp()) return;
    // One commit for every song's row and the flag: a first launch cut short writes none and
    // seeds them all again next time.
    engine::SettingsStore::Batch batch(engine::settings());
    for (size_t i = 0; i < data.songs.size(); ++i) {
        data.songs[i].id = static_cast<int>(i);
        setTypeMusic(static_cast<int>(i), data.songs[i].typeSong);
    }
    // Must stay within the batch's scope, so that the flag is committed together with the rows it
    // vouches for.
    setFirtApp(1);
}
