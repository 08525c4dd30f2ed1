// The player's own songs in the game: the entries of the data folder's songs/songs.json
// (game/content/player_catalogue.h) join the catalogue after the shipped songs, their ids
// continuing the shipped ones. Each entry is checked as the run would use it: its fields as the
// catalogue loader reads them, its beat text (numbers, at least five beats kept with its
// distanceBeat) and its files: at start-up only whether its audio file and its content file are
// there as regular files within their bounds (a catalogue of 100,000 songs opens none of its
// files before the first frame), and before it is previewed or played (CheckPlayerSong) its
// audio file probed as the shipped songs' are and its content file read. A song that fails keeps
// its place and number but has no audio and says why in `unplayable`: the song list shows it
// locked ("NO AUDIO", or "DAMAGED" for a file there that does not read) and it cannot be
// started, and the other songs play as before. A catalogue file that cannot be read
// at all adds nothing and is reported. Each song's progress id is registered with the progress
// store, so its high score, stars and like follow it when its number changes.
#pragma once

#include "game/screens/song.h"

#include <filesystem>
#include <string>
#include <vector>

struct PlayerSongsMerge {
    int added = 0;                     // entries appended, playable or not
    std::vector<std::string> problems; // one line per song that cannot be played, or the file
};

// Appends the player's songs of `dataDir` to `catalogue`.
PlayerSongsMerge MergePlayerSongs(DataSong& catalogue, const std::filesystem::path& dataDir);

// Reads song `number`'s files when MergePlayerSongs only looked at them (once): its audio file
// probed (missing, damaged, cut short, too long) and its content file read. A song that fails
// loses its audio as at start-up, its reason is logged and `damageMarks` counts it, so the list
// shown redraws its card. True when the song can be played; the other songs are left as they are.
bool CheckPlayerSong(DataSong& catalogue, int number);

// The title as the song list shows it: the player's songs carry a mark before it.
std::string ListTitle(const Song& song);
inline constexpr const char* kPlayerSongMark = "\u266A "; // a quaver
