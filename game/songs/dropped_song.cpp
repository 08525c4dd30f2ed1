// A dropped file made into a song.
#include "game/songs/dropped_song.h"

#include "game/songs/signal_cleanup.h"

namespace Kestrune::Songs {

// The stem drops only the last extension, so "take.2.mid" gives "take.2". A name of nothing but
// white space trims to empty and gets the fallback.
std::string DroppedSongTitle(const std::filesystem::path& file) {
    const std::string title = TrimTitle(file.stem().string());
    return title.empty() ? "My song" : title;
}

std::string AddDroppedSong(const std::filesystem::path& file, const std::filesystem::path& dataDir,
                           const Progress& progress) {
    // Comes before the add, so the cleanup is in place when writing starts.
    InstallSignalCleanup();
    AddSongOptions options;
    options.file = file;
    options.title = DroppedSongTitle(file);
    options.dataDir = dataDir;
    options.progress = progress;
    AddPlayerSong(options);
    return TrimTitle(options.title);
}

} // namespace Kestrune::Songs
