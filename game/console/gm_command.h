// GMCommand: the developer console's command set: help, render quality, and manual triggers of
// the ad flows. Each public command returns its result text; CommandMethods describes them for
// the runner (name, parameter names, description, detail). Frame thread only.
#pragma once

#include "game/console/console_commands.h"

#include <string>
#include <vector>

namespace Vexa::GMConsole {

class GMCommand {
public:
    std::string Help();
    std::string Help(const std::string& command);
    std::string Quality(int value);
    std::string CheckQuality();
    // The ad commands raise when the ad orchestrator (or, for InitAds, the build settings) is
    // missing; the runner answers "ERROR: " + the message.
    std::string InitAds();
    std::string AdsFull();
    std::string AdsReward();
    std::string AdsBanner();

    static std::vector<CommandMethod> CommandMethods(GMCommand* instance);
};

} // namespace Vexa::GMConsole
