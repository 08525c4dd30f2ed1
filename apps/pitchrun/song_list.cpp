// The song list on the terminal.
#include "apps/pitchrun/song_list.h"

#include "engine/engine_context.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/player_songs.h"

#include <iostream>
#include <string>

// Prints a header and then one tab-separated line per song, joining the catalogue's data with the
// rank, high score and type stored in the data folder. The result is an exit status: main returns
// it as it is, before it creates or locks that folder.
int PrintSongList(const DataSong& catalogue, const std::filesystem::path& dataDir,
                  std::ostream& out) {
    engine::EngineContextOptions options;
    options.dataFolder = dataDir;
    options.logToStderr = false;
    options.readOnly = true; // a listing changes nothing in the data folder
    engine::EngineContext context(options);
    if (!context.ok()) {
        std::cerr << "pitchrun: " << context.error() << "\n";
        return 1;
    }
    // Before the first launch the stored types are not seeded yet: the catalogue's type holds.
    const bool seeded = !PlayerPrefsController::firtApp();
    out << "song\ttitle\ttype\tstars\thigh score\n";
    for (const Song& song : catalogue.songs) {
        const int n = song.id;
        std::string type = song.playerSong ? "yours" : "shipped";
        // The first match decides: an unplayable song shows its reason even if it has no audio
        // either, and the type name appears only when neither applies.
        if (!song.unplayable.empty())
            type += ", unplayable: " + song.unplayable;
        else if (!song.audio)
            type += ", no audio";
        else
            type += std::string(", ") +
                    TypeSongName(seeded ? PlayerPrefsController::getTypeMusic(n) : song.typeSong);
        const int rank = PlayerPrefsController::getRankMusic(n);
        std::string stars;
        // The column is three characters wide whatever the rank: 2 gives "**.", 0 gives "...".
        for (int i = 0; i < 3; ++i)
            stars += i < rank ? "*" : ".";
        out << n << "\t" << ListTitle(song) << "\t" << type << "\t" << stars << "\t"
            << PlayerPrefsController::getHigScoreMusic(n) << "\n";
    }
    return 0;
}
