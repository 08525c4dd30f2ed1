// SongImportCard: the song list's card of a song being made from a dropped file (song_import.h):
// its name, the step and progress, or why it cannot be made, and a button that dismisses a card
// that failed. Its fields are set by the card template; the song list fills them.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"

namespace engine {
class Button;
class Image;
class Text;
} // namespace engine

class SongImportCard : public engine::Behaviour {
public:
    int job = 0;                            // the importer's job shown (0: none yet)
    engine::Ref<engine::Text> txtName;      // the song's title to be, with the player's mark
    engine::Ref<engine::Text> txtStatus;    // the step and its share, or the message
    engine::Ref<engine::GameObject> bar;    // the progress bar (hidden on a failed card)
    engine::Ref<engine::Image> barFill;     // filled to the share made
    engine::Ref<engine::GameObject> disc;   // spins while the song is made
    engine::Ref<engine::Button> btnDismiss; // shown on a failed card
    engine::Ref<engine::Image> background;  // its edge turns red on a failed card
};
