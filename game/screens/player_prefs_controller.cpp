// The per-song progress store over the engine's settings store.
#include "game/screens/player_prefs_controller.h"

#include "engine/settings_store.h"

#include <map>

namespace {

// Song number -> progress id, for the player's songs that have one. Written while the catalogue
// is merged, before any screen runs; read on the main thread.
std::map<int, std::string>& progressIds() {
    static std::map<int, std::string> ids;
    return ids;
}

} // namespace

std::string PlayerPrefsController::Key(const char* prefix, int idmusic) {
    const auto& ids = progressIds();
    if (auto it = ids.find(idmusic); it != ids.end()) return prefix + ("_" + it->second);
    return prefix + std::to_string(idmusic);
}

void PlayerPrefsController::SetProgressId(int number, const std::string& id) {
    if (id.empty())
        progressIds().erase(number);
    else
        progressIds()[number] = id;
}

void PlayerPrefsController::ForgetProgressIdsFrom(int number) {
    auto& ids = progressIds();
    ids.erase(ids.lower_bound(number), ids.end());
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
    setFirtApp(1);
}
