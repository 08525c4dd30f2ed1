// The analytics dispatcher: debug lines, routing by module and the per-back-end rules.
#include "game/services/analytic_service.h"

#include "engine/log.h"
#include "game/services/firebase_manager.h"
#include "game/services/service_call.h"
#include "sdk/services.h"

// Sends one game event to as many as three back-ends. LogEvent turns the module into three flags
// through BackendsOf, then calls the engine, Firebase and attribution senders in that fixed order.
// The engine sender passes the data on as it is, the Firebase sender needs the manager's readiness
// flag, and the attribution sender needs its start-up flag and turns values into text. An event
// that comes too early for Firebase or attribution is dropped there and is not held for later.
AnalyticBackends BackendsOf(ANALYTIC_MODULE type) {
    switch (type) {
    case ANALYTIC_MODULE::ZELTO:
        return {true, false, false};
    case ANALYTIC_MODULE::FIREBASE:
        return {false, true, false};
    case ANALYTIC_MODULE::APPSFLYER:
        return {false, false, true};
    case ANALYTIC_MODULE::ZELTO_FIREBASE:
    case ANALYTIC_MODULE::ZELTO_FACEBOOK_FIREBASE:
    case ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER:
        return {true, true, false};
    case ANALYTIC_MODULE::ZELTO_APPFLYER:
    case ANALYTIC_MODULE::ZELTO_APPFLYER_FACEBOOK:
        return {true, false, true};
    case ANALYTIC_MODULE::ZELTO_FACEBOOK:
        return {false, false, false};
    case ANALYTIC_MODULE::ALL:
    case ANALYTIC_MODULE::FACEBOOK:
    case ANALYTIC_MODULE::ZELTO_FIREBASE_APPSFLYER:
    default:
        return {true, true, true};
    }
}

namespace {
const std::string kStars(72, '*');
} // namespace

void AnalyticService::LogEvent(std::string_view customEventName, const EventParams* eventData,
                               ANALYTIC_MODULE type) {
    // Leaves before the debug lines too, so switching analytics off also silences the log.
    if (!isEnableAnalytics) return;
    if (isShowDebugLog) {
        engine::logInfo("==========EVENT NAME: " + std::string(customEventName) + "=========");
        if (eventData) {
            engine::logInfo(kStars);
            for (const auto& [key, value] : *eventData)
                engine::logInfo("PARA NAME: " + key + " - PARA VALUE: " + sdk::toText(value));
            engine::logInfo(kStars);
        }
    }
    // The debug lines above come before routing, so they appear even when no back-end takes the
    // event: ZELTO_FACEBOOK gives three false flags, and none of the calls below runs.
    const AnalyticBackends to = BackendsOf(type);
    if (to.engine) ZeltoLogEvent(customEventName, eventData);
    if (to.firebase) FirebaseLogEvent(customEventName, eventData);
    // Attribution comes last because its errors can leave this method; by then the engine and
    // Firebase have had the event.
    if (to.attribution) AppsFlyerLogEvent(customEventName, eventData);
}

void AnalyticService::OnAnalyticLogEvent(const Kestrune::Utils::CustomEvent& obj) {
    // The map is a member of obj, so its address is never null here: an event without parameters
    // arrives as an empty map.
    LogEvent(obj.eventName, &obj.eventParams, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
}

void AnalyticService::ZeltoLogEvent(std::string_view eventName, const EventParams* eventData) {
    // The engine's analytics takes names and values unchanged; its result is not needed.
    ServiceCall("AnalyticService ZeltoLogEvent",
                [&] { sdk::engineAnalytics().customEvent(eventName, eventData); });
}

void AnalyticService::FirebaseLogEvent(std::string_view eventName, const EventParams* eventData) {
    FirebaseManager* firebase = FirebaseManager::Instance();
    if (!firebase->IsFirebaseAnalyticInitSuccess()) return; // not ready: dropped, not queued
    firebase->LogEvent(eventName, eventData); // corrects the name, with or without parameters
}

void AnalyticService::AppsFlyerLogEvent(std::string_view eventName, const EventParams* para) {
    if (!isInitAppFlyerSuccess) return;
    if (para) {
        // The member list is emptied first, or pairs of the previous event would be sent again
        // with this one. A map that is present but empty also takes this branch and sends an empty
        // list.
        paraConvert.clear();
        for (const auto& [key, value] : *para)
            paraConvert.emplace_back(key, sdk::toText(value));
        sdk::attribution().sendRichEvent(eventName, paraConvert);
        return;
    }
    try {
        sdk::attribution().sendRichEvent(eventName, {{"test", "test"}});
    } catch (const std::exception& e) {
        engine::logError(std::string("AF TrackRichEvent messageError: ") + e.what());
    }
}

std::string AnalyticService::ValidateFirebaseName(std::string_view inputStr) {
    return FirebaseManager::ValidateFirebaseName(inputStr);
}
