// The values the game keeps for a session as a whole -- the scenes' service hooks, the report of
// a song that cannot be played, the run's trace sink, the session's audio offset, the
// cross-promotion's address resolver, the developer console's command table -- held by the live
// game context (GameContext, game/scenes/game_context.h, owns one GameState and makes it live for
// its lifetime). Each module keeps its value in a slot of its own type and reaches it through an
// accessor; with no context live, the slots of a state of defaults answer.
//
//   struct TraceSlot { RunTrace::Sink sink; };        // in the module that owns the value
//   GameState::current().slot<TraceSlot>().sink(e);  // frame thread
//   auto sink = GameState::copyOf<TraceSlot>();      // any thread: a copy, taken safely
//
// Frame thread, except copyOf and assign (for a value a worker reads).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

class GameState {
public:
    GameState() = default;
    // A state that starts with a copy of `from`'s values, but for slot types that say
    // `static constexpr bool kInherited = false;` (those start at their defaults).
    struct Inherit {};
    GameState(Inherit, const GameState& from);
    ~GameState();
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    // The live state: the live context's, or the state of defaults.
    static GameState& current();
    // Makes `state` the live one (none: the defaults); returns the one live before.
    static GameState* makeLive(GameState* state);

    // This state's value of slot type T, made (value-initialised) on first use.
    template <class T> T& slot() {
        std::lock_guard lock(mutex());
        return slotLocked<T>();
    }
    // A copy of the live state's value of T, and a new value for it: safe while another thread
    // reads it or changes which state is live.
    template <class T> static T copyOf() {
        std::lock_guard lock(mutex());
        return liveLocked().slotLocked<T>();
    }
    template <class T> static void assign(T value) {
        std::lock_guard lock(mutex());
        liveLocked().slotLocked<T>() = std::move(value);
    }

private:
    struct Holder {
        virtual ~Holder() = default;
        virtual std::unique_ptr<Holder> inherited() const = 0; // none: starts at its default
    };
    template <class T> struct HolderOf : Holder {
        T value{};
        std::unique_ptr<Holder> inherited() const override {
            if constexpr (requires { T::kInherited; }) {
                if constexpr (!T::kInherited) return nullptr;
            }
            auto copy = std::make_unique<HolderOf<T>>();
            copy->value = value;
            return copy;
        }
    };
    static int nextIndex();
    template <class T> static int indexOf() {
        static const int index = nextIndex();
        return index;
    }
    template <class T> T& slotLocked() {
        const auto i = static_cast<std::size_t>(indexOf<T>());
        if (slots_.size() <= i) slots_.resize(i + 1);
        if (!slots_[i]) slots_[i] = std::make_unique<HolderOf<T>>();
        return static_cast<HolderOf<T>&>(*slots_[i]).value;
    }
    static std::recursive_mutex& mutex();
    static GameState& liveLocked();

    std::vector<std::unique_ptr<Holder>> slots_;
};

// A game state of its own, live for a scope, starting at the defaults: for code below the game
// context (the console's and the cross-promotion's own tests). GameContext is the game's.
class LiveGameState {
public:
    LiveGameState() : previous_(GameState::makeLive(&state_)) {}
    ~LiveGameState() { GameState::makeLive(previous_); }
    LiveGameState(const LiveGameState&) = delete;
    LiveGameState& operator=(const LiveGameState&) = delete;

private:
    GameState state_;
    GameState* previous_;
};
