// A file dropped onto the game's window made into one of the player's songs: the content tool's
// add (AddPlayerSong) with the file's name as the title and the defaults of `add` (Easy band for
// MIDI, beat tracking for audio). An interrupted game removes what the add wrote so far.
#pragma once

#include "game/songs/song_maker.h"

#include <filesystem>
#include <string>

namespace Kestrune::Songs {

// The title a dropped file gets: its name without the extension, the white space around it
// trimmed; "My song" when nothing is left.
std::string DroppedSongTitle(const std::filesystem::path& file);

// Adds the file to the player's songs in `dataDir` and returns the song's title. Throws
// SongError with the add's message.
std::string AddDroppedSong(const std::filesystem::path& file, const std::filesystem::path& dataDir,
                           const Progress& progress);

} // namespace Kestrune::Songs
