// The service host and the access to the current one.
#include "sdk/services.h"

#include "engine/platform.h"
#include "engine/runtime.h"

#include <atomic>
#include <stdexcept>

namespace sdk {
namespace {

// Read from worker threads too (a completion may reach a service through the free functions).
std::atomic<ServiceHost*> g_current{nullptr};

std::filesystem::path folderOf(const ServiceOptions& o) {
    return o.dataFolder.empty() ? engine::persistentDataPath() : o.dataFolder;
}

AnalyticsOptions analyticsOptions(const ServiceOptions& o) {
    AnalyticsOptions a = o.analytics;
    if (a.remoteConfigFile.empty()) a.remoteConfigFile = folderOf(o) / "remote_config.json";
    return a;
}

} // namespace

ServiceHost::ServiceHost(engine::Runtime& runtime, ServiceOptions options)
    : runtime_(runtime), log_(folderOf(options)),
      engineAnalytics_(std::make_unique<LocalEngineAnalytics>(log_)),
      attribution_(std::make_unique<LocalAttributionSdk>(log_)),
      mediation_(std::make_unique<LocalMediationSdk>(
          log_, options.mediation, [&runtime] { return runtime.time().realtimeSinceStartup(); })),
      analytics_(std::make_unique<LocalAnalyticsSdk>(log_, analyticsOptions(options))) {
    pump_ = runtime_.addPump(engine::PumpStage::Early, [this] {
        analytics_->pump();
        mediation_->pump();
    });
    previous_ = g_current.exchange(this);
}

ServiceHost::~ServiceHost() {
    life_.reset();
    runtime_.removePump(pump_);
    // Completions still queued run now and may reach every service (and record), so the worker
    // stops while all of them exist.
    analytics_->shutdown();
    log_.flush();
    ServiceHost* self = this;
    g_current.compare_exchange_strong(self, previous_);
}

ServiceHost& ServiceHost::current() {
    ServiceHost* host = g_current.load();
    if (!host) throw std::logic_error("no sdk::ServiceHost exists: the program creates one");
    return *host;
}

bool ServiceHost::hasCurrent() {
    return g_current.load() != nullptr;
}

MediationSdk& mediation() {
    return ServiceHost::current().mediation();
}
AnalyticsSdk& analytics() {
    return ServiceHost::current().analytics();
}
AttributionSdk& attribution() {
    return ServiceHost::current().attribution();
}
EngineAnalytics& engineAnalytics() {
    return ServiceHost::current().engineAnalytics();
}

} // namespace sdk
