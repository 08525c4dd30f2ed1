// The ad orchestrator with its tracker on the local mediation service. Callbacks write a marker
// into the engine analytics log ("callback:watched"), so one table shows the events and the
// callbacks in the order they happened.
#pragma once

#include "services_fixture.h"

#include "game/ads/ad_helper.h"
#include "game/ads/ads_iron_source.h"
#include "game/services/user_properties_tracker.h"

namespace servicestest {

struct AdsFixture : ServicesFixture {
    Kestrune::Utils::AdHelper* ads = nullptr;
    UserPropertiesTracker* tracker = nullptr;
    std::int64_t mark = 0;

    AdsFixture() {
        engine::Runtime::Batch batch(rt);
        tracker = &rt.createObject("UserPropertiesTracker").addComponent<UserPropertiesTracker>();
        ads = &rt.createObject("AdHelper").addComponent<Kestrune::Utils::AdHelper>();
    }
    sdk::LocalMediationSdk& mediation() { return host.mediation(); }
    AdsIronSource* adapter() {
        return static_cast<AdsIronSource*>(ads->GetAdsProvider(AdsIronSource::NAME));
    }
    // Initialises at the current time and lets every unit come up (rewarded video 2 s later,
    // filling after its load time).
    void initialise(double settle = 3.0) {
        ads->Initialize("app-key", tracker);
        run(settle);
    }
    // A callback that records `name` in the event sequence.
    static Kestrune::Utils::Action marker(std::string name) {
        return [name] { sdk::engineAnalytics().customEvent("callback:" + name, nullptr); };
    }
    // An event with its parameters, as the table shows it.
    static std::string with(const char* name, const char* params) {
        return std::string(name) + " " + params;
    }
    // Starts the table here: later events only.
    void startTable() { mark = lastSeq(); }
    std::vector<std::string> table() { return engineEvents(mark); }
    // Runs to `seconds` after the table started... measured from now.
    int countOf(const std::string& name) {
        int n = 0;
        for (auto& e : engineEvents(mark, false))
            if (e == name) ++n;
        return n;
    }
};

} // namespace servicestest
