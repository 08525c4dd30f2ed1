// The run scene's looks: the meshes, tints and look behaviours that the run scene's recipe puts
// on its objects (run_scene.cpp builds the objects and their order; this file only dresses
// them). Nothing here changes what the game does.
#pragma once

namespace engine {
class GameObject;
class Renderer;
} // namespace engine

namespace runlooks {

// A defender: its renderer wears the run's shirt (dyed from its main texture), a child carries
// the rest of the player, its first child (the shadow) lies on the ground.
void DressDefender(engine::GameObject& enemy, engine::Renderer& shirt);
// The star, the shield item and the ring marker of a beat group.
void DressPickups(engine::GameObject& star, engine::GameObject& shield, engine::GameObject& rings);
// The first-time hint: arrows on the ground.
void DressHint(engine::GameObject& hint);
// The runner's avatar: each attachment slot shows its own mesh (normal and god-mode looks, the
// god aura, shadow, trail, swerves, hair, fever, shield, win cup, running dust).
void DressAvatar(engine::GameObject& avatar);
// The finish gate (a goal) with its confetti, and the three balls of the run, which stay at the
// avatar's feet as it steers.
void DressRunnerProps(engine::GameObject& gate, engine::GameObject& ballStart,
                      engine::GameObject& ballEnd, engine::GameObject& ballLost,
                      engine::GameObject& avatar);
// The ball of the intro flight, sized to match the runner's ball once grown to `landedScale`.
void DressIntroBall(engine::GameObject& ball, float landedScale);
// The pitch pieces, the stadium's grass and surround (kept with the runner and dyed by the
// stadium option), the stands backdrop, the coach and the head ball.
void DressWorld(engine::GameObject& runner, engine::GameObject& grounds,
                engine::GameObject& stadium, engine::Renderer& pitch, engine::Renderer& surround,
                engine::GameObject& backdrop, engine::GameObject& coach,
                engine::GameObject& headBall);

} // namespace runlooks
