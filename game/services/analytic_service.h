// The analytics dispatcher: every analytics event of the game goes through AnalyticService,
// which routes it by module to the engine's analytics (E), the analytics service of
// FirebaseManager (F) and the attribution service (A). Frame thread only.
#pragma once

#include "game/utils/singleton_mono.h"
#include "sdk/values.h"

#include <cstdint>
#include <string>
#include <string_view>

// A parameter value: text, 32/64-bit integer, 32/64-bit float, bool, enumeration or none.
using EventValue = sdk::Value;
// Event parameters in the order they were added; a key appears once.
using EventParams = sdk::ParamMap;

// An enumeration value as a parameter (sent as its member name where text is needed).
template <class E> EventValue EnumParam(E value, std::string_view name) {
    return sdk::EnumValue{static_cast<std::int32_t>(value), std::string(name)};
}

// Which back-ends an event reaches, called in the order E, F, A.
enum class ANALYTIC_MODULE : std::int32_t {
    ALL = 0,                      // E, F, A
    ZELTO = 1,                    // E
    FIREBASE = 2,                 // F
    APPSFLYER = 3,                // A
    FACEBOOK = 4,                 // E, F, A (the Facebook back-end itself does nothing)
    ZELTO_FIREBASE = 5,           // E, F
    ZELTO_APPFLYER = 6,           // E, A
    ZELTO_FACEBOOK = 7,           // none
    ZELTO_FIREBASE_APPSFLYER = 8, // E, F, A
    ZELTO_APPFLYER_FACEBOOK = 9,  // E, A
    ZELTO_FACEBOOK_FIREBASE = 10, // E, F
    ALL_EXCLUDE_APPSFLYER = 11,   // E, F: every caller of the game uses this one
};

// The back-ends of a module value; any value outside the enumeration reaches all three.
struct AnalyticBackends {
    bool engine = false, firebase = false, attribution = false;
    bool operator==(const AnalyticBackends&) const = default;
};
AnalyticBackends BackendsOf(ANALYTIC_MODULE type);

namespace Kestrune::Utils {

// An event with its parameters; the map is never none.
struct CustomEvent {
    std::string eventName;
    EventParams eventParams;

    explicit CustomEvent(std::string name) : eventName(std::move(name)) {}
    CustomEvent(std::string name, std::string key, EventValue value) : eventName(std::move(name)) {
        eventParams.add(std::move(key), std::move(value));
    }
    CustomEvent(std::string name, const EventParams* params)
        : eventName(std::move(name)), eventParams(params ? *params : EventParams{}) {}
    CustomEvent(std::string name, EventParams params)
        : eventName(std::move(name)), eventParams(std::move(params)) {}
};

} // namespace Kestrune::Utils

struct ParamEvent {
    std::string paramName;
    EventValue paramValue;
    ParamEvent(std::string name, EventValue value)
        : paramName(std::move(name)), paramValue(std::move(value)) {}
};

class AnalyticService : public Kestrune::Utils::SingletonMono<AnalyticService> {
public:
    bool isShowDebugLog = true;    // print every event to the platform log
    bool isEnableAnalytics = true; // false drops every event

    // Dispatches one event; `eventData` may be none. An error of the attribution service while
    // sending parameters reaches the caller.
    void LogEvent(std::string_view customEventName, const EventParams* eventData,
                  ANALYTIC_MODULE type);
    void LogEvent(std::string_view customEventName, const EventParams& eventData,
                  ANALYTIC_MODULE type) {
        LogEvent(customEventName, &eventData, type);
    }
    void OnAnalyticLogEvent(const Kestrune::Utils::CustomEvent& obj);

    void ZeltoLogEvent(std::string_view eventName, const EventParams* eventData);
    void FirebaseLogEvent(std::string_view eventName, const EventParams* eventData);
    void AppsFlyerLogEvent(std::string_view eventName, const EventParams* para);
    void FacebookLogEvent(std::string_view eventName, const EventParams* eventData) {}

    // Every space and every "-" becomes "_".
    static std::string ValidateFirebaseName(std::string_view inputStr);

    // Set by attribution start-up; the attribution back-end drops events until then.
    bool IsInitAppFlyerSuccess() const { return isInitAppFlyerSuccess; }
    void IsInitAppFlyerSuccess(bool value) { isInitAppFlyerSuccess = value; }

private:
    bool isInitAppFlyerSuccess = false;
    sdk::TextPairs paraConvert; // reused by every attribution send
};
