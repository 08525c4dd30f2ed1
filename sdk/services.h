// The service host: the local stand-ins of every outside service the game talks to, with their
// event log, bound to one runtime. The program (or a test) creates one after its runtime; game
// code reaches the services through the free functions below. The host installs an early pump
// on the runtime that delivers the mediation service's events on the frame thread, and removes
// it when it is destroyed. Destroy the host before its runtime (declare it after): its
// destructor waits for the worker-thread completions still queued.
//
//   engine::Runtime rt;
//   sdk::ServiceHost services(rt, sdk::ServiceOptions::in(dir));
#pragma once

#include "sdk/analytics_sdk.h"
#include "sdk/attribution_sdk.h"
#include "sdk/engine_analytics.h"
#include "sdk/event_log.h"
#include "sdk/mediation_sdk.h"

#include <filesystem>
#include <memory>

namespace engine {
class Runtime;
}

namespace sdk {

struct ServiceOptions {
    std::filesystem::path dataFolder; // holds events.db; empty: the persistent data folder
    MediationOptions mediation;
    // An empty remote-configuration file means dataFolder/remote_config.json.
    AnalyticsOptions analytics;

    // The defaults, with the data folder set.
    static ServiceOptions in(std::filesystem::path folder) {
        ServiceOptions o;
        o.dataFolder = std::move(folder);
        return o;
    }
};

class ServiceHost {
public:
    explicit ServiceHost(engine::Runtime& runtime, ServiceOptions options = {});
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // The host created last and still alive; current() without one raises std::logic_error.
    static ServiceHost& current();
    static bool hasCurrent();

    EventLog& eventLog() { return log_; }
    LocalMediationSdk& mediation() { return *mediation_; }
    LocalAnalyticsSdk& analytics() { return *analytics_; }
    LocalAttributionSdk& attribution() { return *attribution_; }
    LocalEngineAnalytics& engineAnalytics() { return *engineAnalytics_; }

    // Expires when this host is destroyed: work queued for a later frame checks it before it
    // touches the services (such work can outlive the host that started it).
    std::weak_ptr<const void> lifetime() const { return life_; }

private:
    engine::Runtime& runtime_;
    EventLog log_;
    std::unique_ptr<LocalEngineAnalytics> engineAnalytics_;
    std::unique_ptr<LocalAttributionSdk> attribution_;
    std::unique_ptr<LocalMediationSdk> mediation_;
    std::unique_ptr<LocalAnalyticsSdk> analytics_;
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
    int pump_ = 0;
    ServiceHost* previous_ = nullptr;
};

// The current host's services, as their interfaces.
MediationSdk& mediation();
AnalyticsSdk& analytics();
AttributionSdk& attribution();
EngineAnalytics& engineAnalytics();

} // namespace sdk
