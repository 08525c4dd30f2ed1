// GMCommand: the commands and their descriptions.
#include "game/console/gm_command.h"

#include "engine/log.h"
#include "engine/platform.h"
#include "game/ads/ad_helper.h"
#include "game/services/game_initial_manager.h"
#include "game/services/user_properties_tracker.h"

#include <stdexcept>

namespace Vexa::GMConsole {

namespace {

// Throwing lets the ad commands use the reference without a check of their own; ExecuteCommand
// turns the exception into an "ERROR: " reply.
Kestrune::Utils::AdHelper& adHelper() {
    Kestrune::Utils::AdHelper* ads = Kestrune::Utils::AdHelper::Instance();
    if (!ads) throw std::runtime_error("The ad orchestrator is not in the scene");
    return *ads;
}

} // namespace

std::string GMCommand::Help() {
    return ConsoleCommands::GetAllCommandHelps();
}

std::string GMCommand::Help(const std::string& command) {
    return ConsoleCommands::GetCommandHelp(command);
}

// The value is passed on without a range check, and the reply is built by reading the level back,
// so it shows what the engine now reports and not merely what was asked for.
std::string GMCommand::Quality(int value) {
    engine::setQualityLevel(value);
    return "Quality now set to: " + CheckQuality();
}

std::string GMCommand::CheckQuality() {
    const int level = engine::qualityLevel();
    return engine::qualityLevelName(level) + " (" + std::to_string(level) + ")";
}

std::string GMCommand::InitAds() {
    const GameInitialManager* start = GameInitialManager::Find();
    const Kestrune::Utils::InitialSettingData* settings =
        start ? start->InitSettingData() : nullptr;
    // A missing manager and missing settings both end here with the same message. This comes
    // before adHelper(), so when the orchestrator is absent as well, the settings are what gets
    // reported.
    if (!settings) throw std::runtime_error("The build settings are not loaded");
    adHelper().Initialize(settings->ironsrc_android_key, UserPropertiesTracker::Instance());
    return "Call Open Ads initialized";
}

std::string GMCommand::AdsFull() {
    adHelper().ShowInterstitial(nullptr, nullptr,
                                Kestrune::Utils::ClickShowAdsType::IntertitialAds);
    return "Call Open Ads Full";
}

std::string GMCommand::AdsReward() {
    // The returned text only confirms that the call was made; the outcome is reported in the log
    // by whichever callback runs. The callbacks capture nothing, so they don't depend on this
    // object still existing.
    adHelper().ShowRewardVideo(
        Kestrune::Utils::RewardType::Ruby, [] { engine::logInfo("GMTool: on watched ad reward"); },
        [] { engine::logInfo("GMTool: on failed watch video reward"); });
    return "Call Open Ads reward";
}

std::string GMCommand::AdsBanner() {
    // As with the reward video, success or failure shows up in the log and not in the reply.
    adHelper().ShowBannerAds(
        Kestrune::Utils::RewardType::Ruby, AdsBannerPosition::BOTTOM,
        [] { engine::logInfo("GMTool: on show banner ads success"); },
        [] { engine::logInfo("GMTool: on show banner ads fail"); });
    return "Call Open Ads Banner";
}

std::vector<CommandMethod> GMCommand::CommandMethods(GMCommand* gm) {
    using C = ConsoleCommands;
    using G = GMCommand;
    // Each entry keeps the raw `gm` pointer inside its invoke function, so the instance must
    // outlive its entries in the command table. The two Help entries share the name "help" and are
    // told apart by parameter count; the second spells out its parameter type to select the
    // overload taking a string. A new command needs an entry here to be reachable from the
    // console.
    return {
        C::Method<G>("Help", &G::Help, gm, {}, "Display all available command"),
        C::Method<G, const std::string&>("Help", &G::Help, gm, {"command"},
                                         "Display a specific command"),
        C::Method<G, int>("Quality", &G::Quality, gm, {"value"}, "Change current quality settings.",
                          "Params> 0: Fastest, 1: Fast, 2: Simple, 3: Good, 4: Beautiful, 5: "
                          "Fantastic."),
        C::Method<G>("CheckQuality", &G::CheckQuality, gm, {}, "Get current quality settings."),
        C::Method<G>("InitAds", &G::InitAds, gm, {}, "AdsInitialized"),
        C::Method<G>("AdsFull", &G::AdsFull, gm, {}, "AdsFull"),
        C::Method<G>("AdsReward", &G::AdsReward, gm, {}, "AdsReward"),
        C::Method<G>("AdsBanner", &G::AdsBanner, gm, {}, "AdsBanner"),
    };
}

} // namespace Vexa::GMConsole
