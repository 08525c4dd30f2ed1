// The engine's own analytics service: custom events with a parameter map. The local service
// records each event in the event log under the back-end "engine", name and values unchanged.
#pragma once

#include "sdk/values.h"

#include <string_view>

namespace sdk {

class EventLog;

enum class AnalyticsResult { Ok, NotInitialized, AnalyticsDisabled, InvalidData };

class EngineAnalytics {
public:
    virtual ~EngineAnalytics() = default;
    // `params` may be none (an event without parameters).
    virtual AnalyticsResult customEvent(std::string_view name, const ParamMap* params) = 0;
};

class LocalEngineAnalytics final : public EngineAnalytics {
public:
    explicit LocalEngineAnalytics(EventLog& log) : log_(log) {}
    AnalyticsResult customEvent(std::string_view name, const ParamMap* params) override;

private:
    EventLog& log_;
};

} // namespace sdk
