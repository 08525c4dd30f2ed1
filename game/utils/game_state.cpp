// The live game state and the state of defaults.
#include "game/utils/game_state.h"

namespace {

GameState*& live() {
    static GameState* state = nullptr;
    return state;
}

GameState& defaults() {
    static GameState state;
    return state;
}

} // namespace

GameState::GameState(Inherit, const GameState& from) {
    std::lock_guard lock(mutex());
    slots_.resize(from.slots_.size());
    for (std::size_t i = 0; i < from.slots_.size(); ++i)
        if (from.slots_[i]) slots_[i] = from.slots_[i]->inherited();
}

GameState::~GameState() {
    std::lock_guard lock(mutex());
    if (live() == this) live() = nullptr;
    slots_.clear();
}

std::recursive_mutex& GameState::mutex() {
    static std::recursive_mutex m;
    return m;
}

GameState& GameState::liveLocked() {
    return live() ? *live() : defaults();
}

GameState& GameState::current() {
    std::lock_guard lock(mutex());
    return liveLocked();
}

GameState* GameState::makeLive(GameState* state) {
    std::lock_guard lock(mutex());
    GameState* before = live();
    live() = state;
    // Back to no context: what was set meanwhile without one goes too.
    if (!state) defaults().slots_.clear();
    return before;
}

int GameState::nextIndex() {
    static int next = 0; // under the lock of the first slot() of each type
    return next++;
}
