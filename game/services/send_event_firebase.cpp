// The static event-sending operations.
#include "game/services/send_event_firebase.h"

#include "game/services/analytics_event_const.h"

namespace {

// Common exit of every operation here, so the choice of target modules is made in one place. The
// map is passed by address and belongs to the caller, whose local lives until LogEvent returns.
void send(std::string_view name, const EventParams& params) {
    AnalyticService::Instance()->LogEvent(name, &params, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
}

// Builds the three parameters shared by all song reports. The song's id travels under "level" and
// its unlock type under "unlock", so a report for id 7 carries level = 7.
EventParams songParams(std::string_view namesong, int idsong, EventValue typeSong) {
    EventParams p;
    p.add("name", std::string(namesong));
    p.add("level", idsong);
    p.add("unlock", std::move(typeSong));
    return p;
}

} // namespace

void SendEventFirebase::sendEvent1Param(std::string_view name_event, std::string_view value,
                                        EventValue success) {
    EventParams p;
    p.add(std::string(value), std::move(success));
    send(name_event, p);
}

void SendEventFirebase::sendEventManyParams(std::string_view nameVent,
                                            const std::vector<ParamEvent>& arrParam) {
    // The map is completed before anything is sent, so a repeated name throws out of the loop and
    // no partial event goes out. An empty list still sends the event, without parameters.
    EventParams p;
    p.reserve(arrParam.size());
    for (const ParamEvent& e : arrParam)
        p.add(e.paramName, e.paramValue);
    send(nameVent, p);
}

void SendEventFirebase::song_start(std::string_view namesong, int idsong, EventValue typeSong) {
    send(AnalyticsEventConst::song_start, songParams(namesong, idsong, std::move(typeSong)));
}

void SendEventFirebase::song_end(std::string_view namesong, int idsong, EventValue typeSong) {
    send(AnalyticsEventConst::song_end, songParams(namesong, idsong, std::move(typeSong)));
}

void SendEventFirebase::song_fail(std::string_view namesong, int idsong, EventValue typeSong,
                                  int score, int curency) {
    // The five values added below join the shared three, giving eight parameters.
    EventParams p = songParams(namesong, idsong, std::move(typeSong));
    p.add("progress", "%");
    p.add("score", score);
    p.add("currency", curency);
    p.add("challenge", "null");
    p.add("obstacle", "platfrom_name");
    // Shares its event name with song_end, so only the extra parameters, such as "score", tell a
    // failed song from a finished one.
    send(AnalyticsEventConst::song_end, p);
}
