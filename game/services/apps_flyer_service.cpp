// Attribution start-up.
#include "game/services/apps_flyer_service.h"

#include "engine/log.h"
#include "engine/platform.h"
#include "game/services/analytic_service.h"
#include "game/services/game_initial_manager.h"
#include "sdk/services.h"

// Starts attribution in a fixed order: key and application id, init, conversion data, launch
// report. Only then does it open the dispatcher's attribution back-end, so no game event goes out
// earlier. An error thrown before that step leaves the flag unset, and the dispatcher keeps
// dropping attribution events.
void AppsFlyerService::Init() {
    engine::logInfo("Appsflyer Init:"); // the developer key is a secret: never written
    std::string devKey;
    if (auto* start = GameInitialManager::Find())
        if (const auto* settings = start->InitSettingData()) devKey = settings->appsflyer_dev_key;
    sdk::AttributionSdk& attribution = sdk::attribution();
    attribution.setDevKey(devKey);
    attribution.setAppId(engine::applicationInfo().identifier);
    attribution.init(devKey);
    attribution.requestConversionData("StartUp");
    attribution.reportAppLaunch();
    AnalyticService::Instance()->IsInitAppFlyerSuccess(true);
    attribution.sendRichEvent("af_open_session", {{"af_count", "1"}});
}
