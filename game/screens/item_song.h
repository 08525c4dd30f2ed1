// ItemSong: one song's item in the song list. Its fields are set by the item template; the song
// list binds the buttons and fills the looks (ListSongController::setInfoItemSong).
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"

#include <array>

namespace engine {
class Button;
class Image;
class Text;
} // namespace engine

class ItemSong : public engine::Behaviour {
public:
    engine::Ref<engine::Button> btnBgSong;    // background: previews; its image marks free/locked
    int idsong = 0;                           // the song number (catalogue index)
    engine::Ref<engine::Button> btnPlayMusic; // the disc: previews; carries an AutoRound spinner
    engine::Ref<engine::Button> btnPlayGame;  // play; child 0 is the highlight while previewed
    engine::Ref<engine::Button> btnLike;      // like toggle; its image shows the like mark
    engine::Ref<engine::Text> txtName;        // the title
    engine::Ref<engine::Text> txtScore;       // the high score
    engine::Ref<engine::Text> txtLock;        // shown instead of the title for a song without audio
    engine::Ref<engine::GameObject> groupStar;      // rank stars, shown for free songs
    engine::Ref<engine::GameObject> txtViewVideo;   // watch-a-video label, shown for locked songs
    std::array<engine::Ref<engine::Image>, 3> rank; // the rank stars, one per star earned
};
