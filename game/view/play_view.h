// What a player sees of the game, as plain data: which screen is up, the song list's entries and
// the play buttons it shows, the run's panels, and the run itself as drawn -- the runner, the
// groups ahead with their characters and pick-ups, each at the pixel it shows at. The game fills
// it (PlayViewPublisher, game/scenes/play_view_publisher.h) before a frame; the autoplay bot reads
// it and nothing else of the game, and acts only through the engine's input.
//
// Objects are told apart by `id` (stable while an object lives, so a bot can follow one from
// frame to frame). The panels and buttons are the user-interface tree the player sees: the bot
// finds buttons by name under them. Filling the view keeps every list's storage, so a view filled
// every frame allocates only while its lists grow.
#pragma once

#include "engine/math.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

struct PlayView {
    enum class Screen { Loading, SongList, Run };
    Screen screen = Screen::Loading;

    // ---- the song list
    struct SongEntry {
        std::string title;
        bool playable = false;  // its audio can be played ...
        std::string audioError; // ... or why not (may be empty) ...
        std::string unplayable; // ... or why a player's own song cannot be played
    };
    struct ShownItem {
        int song = 0;
        const engine::GameObject* play = nullptr; // its play button
        bool locked = false;                      // shows the lock of a rewarded video
    };
    struct SongList {
        bool shown = false;           // the list's content is up
        int chosenSong = 0;           // the song the list has chosen (the one last played)
        int firstShown = 0;           // the songs the item views show now
        int lastShown = -1;           // ... (last < first when none)
        bool songsBeingMade = false;  // songs from dropped files are still being made
        int songCount = 0;            // songs in the catalogue
        std::vector<ShownItem> items; // the item views now on the list
        // One song of the catalogue, by song number, read when asked: a player's catalogue
        // may hold 100,000 songs, too many to copy into the view every frame.
        std::function<std::optional<SongEntry>(int)> readSong;
        std::optional<SongEntry> song(int index) const {
            if (index < 0 || index >= songCount || !readSong) return std::nullopt;
            return readSong(index);
        }
        const ShownItem* item(int index) const {
            for (const ShownItem& it : items)
                if (it.song == index) return &it;
            return nullptr;
        }
    };
    SongList list;

    // ---- the run's panels (null: not shown)
    struct Panels {
        bool ready = false; // the run's user interface is built (the rest is null until then)
        const engine::GameObject* tapToPlay = nullptr;
        const engine::GameObject* reviveOffer = nullptr;
        const engine::GameObject* noThanks = nullptr; // the offer's decline button
        const engine::GameObject* goOn = nullptr;     // tap to go on after the revive video
        const engine::GameObject* result = nullptr;
        bool ballLost = false; // the lost ball shown from a death to the revival
    };
    Panels panels;

    // ---- the run as drawn
    // Where the camera stands and looks: what turns a pixel back into a place on the track.
    struct Camera {
        engine::Vec3 position;
        engine::Quat rotation;
        float fieldOfView = 60; // vertical, degrees
        float aspect = 1;       // width / height
    };
    // One object as drawn: its pixel (from the bottom left, whole pixels), and the height of
    // the level it stands on.
    struct Drawn {
        std::uintptr_t id = 0;
        bool shown = false; // on screen, in front of the camera
        engine::Vec2 pixel;
        float level = 0;
    };
    struct Character {
        Drawn drawn;
        bool standing = false; // neither fallen nor smashed away
        bool godRow = false;   // one of a god-mode row
    };
    struct Group {
        std::uintptr_t id = 0;
        bool active = false;
        // Its characters in order; the first is its defender, the only one shown outside a
        // god-mode row.
        std::vector<Character> characters;
        bool hasPickup = false; // a pick-up (shown or not) in its holder
        bool shield = false;    // ... the shield item, else a star
        Drawn pickup;
    };
    struct Run {
        bool on = false;        // the run scene's runner and its steering are set up
        bool hasCamera = false; // a camera draws the track
        Camera camera;
        Drawn runner;
        float trackSpeed = 0;    // units of track the runner covers per second of music
        float sideRange = 0;     // the runner steers within ±sideRange of the middle
        float pixelsPerUnit = 1; // a drag of this many pixels moves the runner one unit across
        // The groups on the track, in the order the game keeps them: the first `count` are in
        // use (the rest keep their storage for later frames).
        std::vector<Group> groups;
        int count = 0;
        std::span<const Group> groupsInUse() const {
            return {groups.data(), static_cast<size_t>(count)};
        }
    };
    Run run;
};
