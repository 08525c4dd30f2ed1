// pitchrun --list: every song of the catalogue with its type, star rank and high score, read
// from the data folder's settings store.
#pragma once

#include "game/screens/song.h"

#include <filesystem>
#include <ostream>

// Returns the program's exit status: 0, or 1 when the settings store cannot be opened.
int PrintSongList(const DataSong& catalogue, const std::filesystem::path& dataDir,
                  std::ostream& out);
