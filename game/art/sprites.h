// The pictures of the user interface, painted in code (painter.h) the first time they are asked
// for and shared afterwards: icons, buttons, panels, bars, rings, discs, the backgrounds and the
// stadium stands of the run's backdrop. The same name gives the same sprite for the life of the
// program. Colours live in `palette` so every screen speaks the same visual language.
#pragma once

#include "engine/math.h"

#include <memory>
#include <string>

namespace engine {
class Sprite;
}

namespace art {

using SpriteRef = std::shared_ptr<const engine::Sprite>;

namespace palette {
inline constexpr engine::Color kWhite{1, 1, 1, 1};
inline constexpr engine::Color kInk{0.08f, 0.09f, 0.12f, 1};    // text on light faces
inline constexpr engine::Color kNavy{0.07f, 0.11f, 0.22f, 1};   // panels
inline constexpr engine::Color kGreen{0.16f, 0.72f, 0.36f, 1};  // play, free
inline constexpr engine::Color kOrange{0.98f, 0.55f, 0.12f, 1}; // watch a video, locked
inline constexpr engine::Color kBlue{0.2f, 0.52f, 0.95f, 1};    // replay, continue
inline constexpr engine::Color kGrey{0.55f, 0.58f, 0.64f, 1};   // decline, not earned
inline constexpr engine::Color kGold{1, 0.8f, 0.12f, 1};        // stars
inline constexpr engine::Color kRed{0.92f, 0.16f, 0.26f, 1};    // like, god mode
inline constexpr engine::Color kPurple{0.45f, 0.36f, 0.85f, 1}; // share, policy
} // namespace palette

enum class Icon { None, Play, Lock, Video, Heart, Star, Gear, Home, Replay, Share, Close, Tap };

// The same picture under the name of the role it plays ("btn_play", "heart_like"): a sprite
// sharing `sprite`'s texture, named `name`. The same name gives the same sprite.
SpriteRef Named(const SpriteRef& sprite, const std::string& name);

// An icon alone, `size` pixels square, in `color` on a transparent ground.
SpriteRef IconSprite(Icon icon, engine::Color color = palette::kWhite, int size = 128);
// A rounded button face with a darker lower edge and an optional white icon (centred, or at the
// left third when the button also carries a label).
SpriteRef ButtonSprite(engine::Color face, Icon icon, int width, int height,
                       bool iconAtLeft = false);
// A rounded panel with an edge line.
SpriteRef PanelSprite(engine::Color fill, engine::Color edge, int width, int height,
                      int cornerRadius = 28);
// A capsule-shaped bar (back or fill of a progress bar).
SpriteRef BarSprite(engine::Color color, int width, int height);
// A ring whose line is `widthFraction` of its size.
SpriteRef RingSprite(engine::Color color, int size, float widthFraction = 0.08f);
// A filled circle.
SpriteRef DotSprite(engine::Color color, int size = 64);
// A song's record: a black disc with grooves and a label of `label` colour.
SpriteRef DiscSprite(engine::Color label, int size = 160);
// A filled rank star, or an empty one (outline).
SpriteRef StarSprite(engine::Color color, int size, bool filled = true);
// The like heart: filled red when liked, a grey outline when not.
SpriteRef HeartSprite(bool liked, int size = 128);
// A spinning-wait mark: three quarters of a ring with a bright head.
SpriteRef SpinnerSprite(engine::Color color, int size = 128);
// A soft glow around a rounded rectangle (the preview highlight of a play button).
SpriteRef GlowSprite(engine::Color color, int width, int height);
// A football (the run's ball icon).
SpriteRef BallSprite(int size = 128);
// A full-screen background: a vertical blend with the mown stripes of a pitch.
SpriteRef PitchBackground(engine::Color bottom, engine::Color top);
// The stadium stands behind the pitch, by stadium option (0, 1, 2), by day or by night.
// Without `crowd`, the tiers are bare (no heads): the lower quality levels' simpler look.
SpriteRef StandsSprite(int option, bool night, bool crowd = true);
// A small fixed hash in [0, 1] for the crowd's colours: the same on every run, and nothing taken
// from the game's random generator.
float CrowdHash(int a, int b);
// The same stands picture with or without its crowd; any other picture as it is.
SpriteRef StandsWithCrowd(const SpriteRef& picture, bool crowd);

} // namespace art
