// The game's process-wide state, held by the live context.
#include "game/scenes/game_context.h"

#include "game/run/control_music.h"
#include "game/screens/audio_settings.h"

namespace {

// Swaps one set of process-wide values for another as contexts begin and end. live() keeps the
// innermost context; the constructor saves that pointer and the state that was live, and the
// destructor puts both back, so contexts must end in the reverse order of their start. The setters
// write through the modules' static accessors, so one called on an outer context still changes the
// inner one's values.
GameContext*& live() {
    static GameContext* c = nullptr;
    return c;
}

} // namespace

// Members initialise in declared order: state_ inherits from the current state before makeLive
// replaces it. The options come last, so they land in this context's state.
GameContext::GameContext(GameContextOptions options)
    : state_(GameState::Inherit{}, GameState::current()), previous_(live()),
      previousState_(GameState::makeLive(&state_)) {
    live() = this;
    if (options.traceSink) RunTrace::SetSink(std::move(options.traceSink));
    if (options.resolver)
        Kestrune::CrossPromotion::IPManager::SetResolver(std::move(options.resolver));
    if (options.onSongUnplayable)
        ControlMusic::OnSongUnplayable() = std::move(options.onSongUnplayable);
    // Tests whether an offset was given, not its value: 0 is applied too.
    if (options.sessionOffsetMs) AudioSettings::SetSessionOffsetMs(options.sessionOffsetMs);
}

GameContext::~GameContext() {
    // Must happen in the body: state_ is destroyed right after it.
    GameState::makeLive(previousState_); // this context's values go with it
    live() = previous_;
}

GameContext* GameContext::current() {
    return live();
}

void GameContext::connectServices() {
    ConnectGameServices();
}

bool GameContext::servicesConnected() const {
    return ServiceHooks::sendEvent1Param() && ServiceHooks::showRewardVideo();
}

void GameContext::setServiceHooks(ServiceHooks::SendEvent1Param sendEvent,
                                  ServiceHooks::ShowRewardVideo showRewardVideo) {
    ServiceHooks::sendEvent1Param() = std::move(sendEvent);
    ServiceHooks::showRewardVideo() = std::move(showRewardVideo);
}

void GameContext::setSendEvent(ServiceHooks::SendEvent1Param sendEvent) {
    ServiceHooks::sendEvent1Param() = std::move(sendEvent);
}

void GameContext::setShowRewardVideo(ServiceHooks::ShowRewardVideo showRewardVideo) {
    ServiceHooks::showRewardVideo() = std::move(showRewardVideo);
}

void GameContext::setOnSongUnplayable(std::function<void(const std::string& error)> report) {
    ControlMusic::OnSongUnplayable() = std::move(report);
}

void GameContext::setTraceSink(RunTrace::Sink sink) {
    RunTrace::SetSink(std::move(sink));
}

void GameContext::setSessionOffsetMs(std::optional<int> ms) {
    AudioSettings::SetSessionOffsetMs(ms);
}

void GameContext::setResolver(Kestrune::CrossPromotion::IPManager::Resolver resolver) {
    Kestrune::CrossPromotion::IPManager::SetResolver(std::move(resolver));
}
