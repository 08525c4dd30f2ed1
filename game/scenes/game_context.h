// The game's process-wide state, held in one place: the scenes' two service hooks, the report of
// a song that cannot be played, the run's trace sink, the session's audio offset, the
// cross-promotion's address resolver and the developer console's command table. A GameContext
// holds them (a GameState, game/utils/game_state.h) and is the live one from its start to its
// end; each module reaches its value through its own accessor (ServiceHooks::showRewardVideo(),
// RunTrace::SetSink, ...), which answers from the live context. So one session or test never
// sees what the one before it left, and nothing is reset by hand.
//
// A context starts with the values live before it (the defaults -- no hooks, no report, no
// trace, the stored offset, the system resolver -- or an outer context's), but an empty command
// table, and sets what its options give. A GameSession owns one; a test fixture without a
// session owns one itself:
//
//   GameContext game{{.traceSink = [&](const RunTrace::Event& e) { ... }}};
//   game.setServiceHooks(sendEvent, showVideo);     // what the scenes' hooks do in this test
//
// Frame thread only. Contexts nest (a test's own context around a session's): while the inner
// one lives, its values answer; at its end the outer one's values answer again, as they were.
// The setters change the live context's values. The outermost context's end leaves the defaults.
#pragma once

#include "game/crosspromotion/ip_manager.h"
#include "game/run/trace.h"
#include "game/screens/service_hooks.h"
#include "game/utils/game_state.h"

#include <functional>
#include <optional>
#include <string>

struct GameContextOptions {
    RunTrace::Sink traceSink;           // empty: no trace
    std::optional<int> sessionOffsetMs; // this session's audio offset; none: the stored one
    // Resolves the device's host name (tests answer for an IPv6-only network); empty: the system
    Kestrune::CrossPromotion::IPManager::Resolver resolver;
    // Called with the error when the run scene finds its song cannot be played.
    std::function<void(const std::string& error)> onSongUnplayable;
};

class GameContext {
public:
    explicit GameContext(GameContextOptions options = {});
    ~GameContext();
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

    // The live context, or none.
    static GameContext* current();

    // Routes the scenes' hooks to the analytics dispatcher and the game ad facade.
    void connectServices();
    // Both hooks connected (a missing one would make taps and rewarded videos vanish).
    bool servicesConnected() const;
    void setServiceHooks(ServiceHooks::SendEvent1Param sendEvent,
                         ServiceHooks::ShowRewardVideo showRewardVideo);
    void setSendEvent(ServiceHooks::SendEvent1Param sendEvent);
    void setShowRewardVideo(ServiceHooks::ShowRewardVideo showRewardVideo);
    void setOnSongUnplayable(std::function<void(const std::string& error)> report);
    void setTraceSink(RunTrace::Sink sink);
    // Applies at once (the engine context must exist).
    void setSessionOffsetMs(std::optional<int> ms);
    void setResolver(Kestrune::CrossPromotion::IPManager::Resolver resolver);

private:
    GameState state_; // starts with the live values (what a program or an outer context set)
    GameContext* previous_;
    GameState* previousState_;
};
