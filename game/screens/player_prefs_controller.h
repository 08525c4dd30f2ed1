// PlayerPrefsController: the per-song progress store on the settings store. Every operation reads
// or writes the store at once; nothing is cached. A per-song key is a prefix followed directly by
// the song number in decimal ("HigScore0", "rank12", "typeSong7"). A player's song that carries a
// progress id (game/screens/player_songs.h) keys its progress by that id instead
// ("HigScore_p3f09c1d2a4b5e6f7"): its number moves when a song before it is removed, its id
// never does, and no other song is ever given it.
#pragma once

#include "game/screens/song.h"

#include <string>

class PlayerPrefsController {
public:
    // True while the first-launch initialisation has not run ("firtApp" absent, 0 or less).
    static bool firtApp();
    static void setFirtApp(int vl);

    // Whether a run has ended (a death or a win) since the game was installed ("firstRunEnded"):
    // from then on a launch goes to the song list, as after the first-time god-mode hint.
    static bool FirstRunEnded();
    static void SetFirstRunEnded();

    // The chosen song ("musicplay").
    static int MusicPlay();
    static void MusicPlay(int value);

    // Stores unconditionally; the caller compares first.
    static void setHigScoreMusic(int idmusic, int score);
    static int getHigScoreMusic(int idmusic);

    // Stores only a rank greater than the stored one.
    static void setRankMusic(int idmusic, int rank);
    static int getRankMusic(int idmusic);

    static void setLikeMusic(int idmusic, int like);
    static bool getLikeMusic(int idmusic); // stored value > 0

    // Stored as the type's name; read back as Ad only for exactly "Ad", else Default.
    static void setTypeMusic(int idmusic, TypeSong typeSong);
    static TypeSong getTypeMusic(int idmusic);

    // The first-launch initialisation: when firtApp(), number every song by its index, seed its
    // stored type from the catalogue, then mark the initialisation done.
    static void InitFirstLaunch(DataSong& data);

    // Key of song `idmusic` under `prefix`.
    static std::string Key(const char* prefix, int idmusic);

    // The progress id of song `number` (letters and digits); an empty id keys it by its number.
    static void SetProgressId(int number, const std::string& id);
    // Forgets the progress ids of song `number` and every later one (before a catalogue's
    // player songs are merged anew).
    static void ForgetProgressIdsFrom(int number);
};
