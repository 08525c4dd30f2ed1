// The game's scenes and their recipes: the loading scene (build index 0), the song list (1,
// "ListSong") and the run scene (2). RegisterGameScenes puts all three on a runtime; the program
// then loads scene 0.
//
// Loading scene: the start-up services, the menu music owner SoundManager with the catalogue
// (both kept across every scene load), a canvas with the title, and the Loadding timer.
// Song list: the content loader, a canvas with the scroll view (content child 0 is the header
// with the chosen song's title, its rank stars and the central play control; the song items and
// the privacy-policy item follow), the loading panel, the ListSongController with its item and
// policy templates and pictures, and two frame-rate displays for testers (inactive).
#pragma once

#include "game/screens/song.h"
#include "game/screens/song_import.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class GameObject;
class Runtime;
} // namespace engine

struct GameSceneSetup {
    std::shared_ptr<DataSong> catalogue;    // the song catalogue SoundManager owns
    std::filesystem::path buildSettingFile; // empty: the shipped BuildGame/BuildSetting.json
    std::string fileBin = "demo_solo";      // content file the song list loads at start
    // Places the developer console in the loading scene and returns its object (or none).
    std::function<engine::GameObject*(engine::Runtime&)> placeConsole;
    // Makes a file dropped onto the window into one of the player's songs in `dataDir`
    // (song_import.h); none: a drop is refused with a message.
    SongMaker makeSong;
    std::filesystem::path dataDir;
};

inline constexpr const char* kSceneLoadingName = "Loading";
inline constexpr const char* kSceneRunName = "GamePlay";

void BuildLoadingScene(engine::Runtime& rt, const GameSceneSetup& setup);
void BuildListSongScene(engine::Runtime& rt, const GameSceneSetup& setup);

// Registers the loading scene, the song list and the run scene on `rt`.
void RegisterGameScenes(engine::Runtime& rt, GameSceneSetup setup);
