// The static event-sending operations the screens and the run use. Each builds a parameter map
// and calls AnalyticService::LogEvent with ALL_EXCLUDE_APPSFLYER. Frame thread only.
#pragma once

#include "game/services/analytic_service.h"

#include <string_view>
#include <vector>

class SendEventFirebase {
public:
    // The event `name_event` with one parameter: `value` is the parameter's name, `success` its
    // value ("button_click", "btnReplay", "success").
    static void sendEvent1Param(std::string_view name_event, std::string_view value,
                                EventValue success);
    // One parameter per element, in list order; a repeated name raises std::invalid_argument.
    static void sendEventManyParams(std::string_view nameVent,
                                    const std::vector<ParamEvent>& arrParam);

    // Song reports; `typeSong` is the unlock type as an enumeration value (EnumParam).
    static void song_start(std::string_view namesong, int idsong, EventValue typeSong);
    static void song_end(std::string_view namesong, int idsong, EventValue typeSong);
    // Sent under the event name "song_end".
    static void song_fail(std::string_view namesong, int idsong, EventValue typeSong, int score,
                          int curency);
};
