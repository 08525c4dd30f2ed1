// The game's application icon (the desktop menu's picture): the stadium track running to the
// horizon with its beat lines, under a star. Painted like every other picture of the game.
#pragma once

#include <memory>

namespace engine {
class Sprite;
}

namespace art {

// The icon, `size` pixels square (rounded corners, transparent outside them).
std::shared_ptr<const engine::Sprite> AppIconSprite(int size);

} // namespace art
