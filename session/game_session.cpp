// One session of the game: the composition root of both programs and of the tests.
#include "session/game_session.h"

#include "session/ad_placeholder.h"

#include "engine/frame_pool.h"
#include "engine/platform.h"
#include "engine/tween.h"
#include "game/content/crypto_helper.h"
#include "game/screens/scene_index.h"
#include "game/screens/service_hooks.h"

namespace {

engine::EngineContextOptions contextOptions(const SessionOptions& o) {
    engine::EngineContextOptions c;
    c.dataFolder = o.dataDir.empty() ? engine::persistentDataPath() : o.dataDir;
    c.seed = o.seed;
    c.screenWidth = o.screenWidth;
    c.screenHeight = o.screenHeight;
    c.logToStderr = o.logToStderr;
    c.logFile = o.logFile;
    return c;
}

} // namespace

GameSession::GameSession(SessionOptions options)
    : options_(std::move(options)), context_(contextOptions(options_)),
      game_(std::move(options_.gameContext)) {
    if (!options_.catalogue) throw SessionError("no song catalogue");
    if (!context_.ok()) throw SessionError(context_.error());
    if (options_.services.dataFolder.empty()) options_.services.dataFolder = dataFolder();

    runtime_ = std::make_unique<engine::Runtime>();
    // Room for the tweens of the busiest moments of a run (about 22 at once), with a margin, so
    // that a new busiest moment in play makes no record.
    runtime_->tweens().reserve(64);
    // The same for the frames of routines (a beat group's approach, waits): this thread runs
    // the frames, and its pool keeps blocks for as many live routines as a busy frame has.
    engine::frame_pool::prepare(1024, 32);
    services_ = std::make_unique<sdk::ServiceHost>(*runtime_, options_.services);
    inHouseAds_ = std::make_unique<sdk::InHouseAdsPlugin>(*runtime_, services_->eventLog());
    advertisingId_ = std::make_unique<sdk::AdvertisingIdService>(
        *runtime_, sdk::AdvertisingIdOptions{.dataFolder = dataFolder(), .limitTracking = false});

    // Every hook the scenes call must lead to a service: a missing one would make taps and
    // rewarded videos vanish without a word, so it stops the start instead.
    // (The game context resets them when the start fails.)
    game_.connectServices();
    const char* missing = !ServiceHooks::sendEvent1Param()   ? "the analytics hook"
                          : !ServiceHooks::showRewardVideo() ? "the rewarded-video hook"
                                                           : nullptr;
    if (missing) throw SessionError(std::string(missing) + " is not connected to a service");

    game_.setOnSongUnplayable([this](const std::string& error) {
        if (unplayable_.empty()) unplayable_ = error;
    });
    options_.scenes.catalogue = options_.catalogue;
    if (options_.scenes.dataDir.empty()) options_.scenes.dataDir = dataFolder();
    RegisterGameScenes(*runtime_, options_.scenes);
    // The ads' placeholder panel, above every scene for the whole session.
    AdPlaceholder::Place(*runtime_, services_->mediation());
    if (options_.onStart) options_.onStart(*runtime_);
}

GameSession::~GameSession() {
    game_.setOnSongUnplayable(nullptr); // nothing reports into a session being torn down
    advertisingId_.reset();
    inHouseAds_.reset();
    services_.reset();
    runtime_.reset();
    // The game context then resets the rest of the game's process-wide state.
}

void GameSession::start() {
    // The song list's content load would otherwise derive the key inside a frame.
    Kestrune::Content::CryptoHelper::PrepareContentKey();
    runtime_->loadScene(kSceneLoading);
    // The first build of the song list and of the run scene paints every picture they show
    // (a quarter of a second in all); building each once now, before the first frame, leaves
    // their first loads only the objects to make.
    runtime_->prebuildScene(kSceneListSong);
    runtime_->prebuildScene(kSceneRun);
    // The application comes to the foreground at launch, as a mobile platform reports it once
    // the first scene is awake: the foreground time measured from here adds up at quit.
    runtime_->applicationPause(false);
}
