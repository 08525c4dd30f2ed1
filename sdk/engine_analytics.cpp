// The local engine analytics service.
#include "sdk/engine_analytics.h"

#include "sdk/event_log.h"

namespace sdk {

// Rejects an empty name without logging; otherwise queues the event, with empty parameter text
// when `params` is null.
AnalyticsResult LocalEngineAnalytics::customEvent(std::string_view name, const ParamMap* params) {
    if (name.empty()) return AnalyticsResult::InvalidData;
    log_.event("engine", name, params ? toJson(*params) : std::string());
    return AnalyticsResult::Ok;
}

} // namespace sdk
