// FirebaseManager: readiness, the enabled parts, fetches and their hand-over to the frame
// thread, parameter conversion and push logging.
#include "game/services/firebase_manager.h"

#include "engine/log.h"
#include "game/services/game_initial_manager.h"
#include "game/services/service_call.h"
#include "game/utils/development.h"
#include "game/utils/do_on_main_thread.h"
#include "sdk/services.h"

#include <ctime>
#include <variant>

using Kestrune::Utils::DoOnMainThread;

// What the worker-thread completions may touch. The switches are copied at Init() on the frame
// thread, before the first completion can run, and are read-only afterwards.
struct FirebaseManager::Shared {
    // Stored with release and read with acquire, so a frame thread that sees true also sees the
    // set-up the worker did before it.
    std::atomic<bool> analyticReady{false};
    // Starts as unavailable, so a read before the check has reported cannot be taken for success.
    std::atomic<int> dependencyStatus{static_cast<int>(sdk::DependencyStatus::UnavailableOther)};
    bool enableCloudMessage = false;
    bool enableRemoteConfig = false;
    bool enableAnalytic = false;
    double fetchHours = 0;
    std::string topic;
    // Null until Init() binds it; fetch() tests for that because it can be called earlier.
    sdk::AnalyticsSdk* service = nullptr;
    std::weak_ptr<const void> hostLife; // the service's host; frame actions check it first
};

namespace {

using Shared = FirebaseManager::Shared;

// Frame-thread work of a completion: dropped when the service that started it is gone (work
// queued by an earlier host must not reach a later one).
void onFrame(const std::shared_ptr<Shared>& shared, std::function<void(Shared&)> action) {
    // The lifetime is tested when the action runs, not when it is queued, because the host may go
    // away in between. The captured pointer keeps the shared state alive until then, even without
    // the manager.
    DoOnMainThread::QueueOnMainThread([shared, action = std::move(action)] {
        if (!shared->hostLife.expired()) action(*shared);
    });
}

std::string localTimeText(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    // localtime_r fills the caller's own tm, so calls on different threads do not share a result.
    // With a four-digit year the text has 19 characters plus the terminator, which fits the
    // buffer.
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Whether the start-up settings allow logging: no settings record, or logging switched on.
// Never creates the start-up behaviour (doing so would run start-up a second time).
bool settingsAllowLog() {
    const GameInitialManager* start = GameInitialManager::Find();
    return !start || start->IsCanShowLog();
}

void fetchCompletedOnFrame(Shared& s, bool isError) {
    // A cancelled or faulted task ends here with false, and the service is not asked for details.
    if (isError) {
        if (settingsAllowLog()) Development::Log("Firebase RemoteConfig Fetch Error", 3);
        FirebaseManager::onRemoteConfigFetchComplete(false);
        return;
    }
    Development::Log("Firebase RemoteConfig Fetch completed successfully!, Developer to do with "
                     "Firebase Remote Config Here",
                     3);
    ServiceCall("Firebase RemoteConfig", [&] {
        const sdk::FetchInfo info = s.service->fetchInfo();
        // The status decides what is logged and whether values are activated, not what listeners
        // are told: once the task has completed, the call after this block reports true.
        switch (info.lastFetchStatus) {
        case sdk::LastFetchStatus::Pending:
            Development::Log("RemoteConfig Latest Fetch call still pending.", 3);
            break;
        case sdk::LastFetchStatus::Failure:
            if (info.lastFetchFailureReason == sdk::FetchFailureReason::Throttled)
                Development::Log("RemoteConfig Fetch throttled until " +
                                     localTimeText(info.throttledEndTime),
                                 3);
            else if (info.lastFetchFailureReason == sdk::FetchFailureReason::Error)
                Development::Log("RemoteConfig Fetch failed for unknown reason", 3);
            break;
        case sdk::LastFetchStatus::Success:
            // Activated before the completion callback below, so a listener that reads values on
            // success finds the fetched ones.
            s.service->activateFetched();
            Development::Log("RemoteConfig Remote data loaded and ready (last fetch time " +
                                 localTimeText(info.fetchTime) + ").",
                             3);
            break;
        }
    });
    FirebaseManager::onRemoteConfigFetchComplete(true);
}

// Worker thread.
void fetchRemoteComplete(const std::shared_ptr<Shared>& shared, sdk::TaskOutcome outcome) {
    // Starts as an error, so cancellation and fault need only their log line and just the
    // remaining outcome clears it.
    bool isError = true;
    if (outcome == sdk::TaskOutcome::Cancelled)
        engine::logInfo("RemoteConfig Fetch canceled.");
    else if (outcome == sdk::TaskOutcome::Faulted)
        engine::logInfo("RemoteConfig Fetch encountered an error.");
    else
        isError = false;
    // Only the flag crosses threads. The fetch details are read later on the frame thread, where
    // the listeners also run.
    onFrame(shared, [isError](Shared& s) { fetchCompletedOnFrame(s, isError); });
}

// Any thread.
void fetch(const std::shared_ptr<Shared>& shared) {
    Development::Log("RemoteConfig Fetching data...", 3);
    if (!shared->service) return; // Init() has not bound the service yet
    // The callback holds its own shared pointer, so the state outlives the manager if the fetch
    // finishes late.
    shared->service->fetchAsync(shared->fetchHours, [shared](sdk::TaskOutcome outcome) {
        fetchRemoteComplete(shared, outcome);
    });
}

// Worker thread.
void initializeFirebase(const std::shared_ptr<Shared>& shared) {
    engine::logInfo("Kestrune InitializeFirebase");
    if (shared->enableAnalytic) {
        shared->service->setAnalyticsCollectionEnabled(true);
        // Set after collection is switched on, because AnalyticService::FirebaseLogEvent lets
        // events through as soon as it reads true. With analytics disabled the flag stays false
        // and those events are dropped.
        shared->analyticReady.store(true, std::memory_order_release);
    }
    if (shared->enableCloudMessage) {
        shared->service->subscribe(shared->topic);
        Development::Log("Firebase Messaging Initialized", 3);
    }
    if (shared->enableRemoteConfig) {
        // Comes before the fetch so that the mode is in place when the request starts.
        shared->service->setDeveloperMode(true);
        fetch(shared);
        Development::Log("RemoteConfig configured and ready!", 3);
    }
    // Says that the dependency check passed and the enabled parts were started. The fetch above
    // runs on its own, so remote values may not have arrived when listeners hear this; they have
    // to wait for onRemoteConfigFetchComplete.
    onFrame(shared, [](Shared&) { FirebaseManager::onCheckFirebaseDependencyFinish(true); });
}

// Worker thread, once.
void onDependencyChecked(const std::shared_ptr<Shared>& shared, sdk::DependencyStatus status) {
    // Stored before the test, so dependencyStatus() can also report why a check failed.
    shared->dependencyStatus.store(static_cast<int>(status), std::memory_order_release);
    if (status != sdk::DependencyStatus::Available) {
        engine::logError(std::string("Could not resolve all Firebase dependencies: ") +
                         sdk::dependencyStatusName(status));
        // No part is started on this path: analyticReady stays false, and the dependency callback
        // is not queued.
        return;
    }
    initializeFirebase(shared);
}

} // namespace

// Created with the manager rather than in Init(), so the readiness and status getters work at any
// time.
FirebaseManager::FirebaseManager() : shared_(std::make_shared<Shared>()) {}

void FirebaseManager::Init() {
    Shared& s = *shared_;
    // Changes to the public switches after this point do not reach the worker, which reads only
    // these copies. Set them before calling Init().
    s.enableCloudMessage = enableFirebaseCloudMessage;
    s.enableRemoteConfig = enableFirebaseRemoteConfig;
    s.enableAnalytic = enableFirebaseAnalytic;
    s.fetchHours = remoteConfigFetchTimeExpire;
    s.topic = topic;
    ServiceCall("Firebase Init", [&] {
        sdk::ServiceHost& host = sdk::ServiceHost::current();
        // The service and the host's lifetime must be stored before the check starts, since its
        // completion uses both from a worker thread and initializeFirebase() does not test the
        // pointer.
        s.service = &host.analytics();
        s.hostLife = host.lifetime();
        // The completion captures this copy instead of the manager, so it touches no member of an
        // object that may be gone.
        std::shared_ptr<Shared> shared = shared_;
        s.service->checkAndFixDependenciesAsync(
            [shared](sdk::DependencyStatus status) { onDependencyChecked(shared, status); });
    });
}

bool FirebaseManager::IsFirebaseAnalyticInitSuccess() const {
    return shared_->analyticReady.load(std::memory_order_acquire);
}

sdk::DependencyStatus FirebaseManager::dependencyStatus() const {
    return static_cast<sdk::DependencyStatus>(
        shared_->dependencyStatus.load(std::memory_order_acquire));
}

// Sends the name exactly as given; the overload that takes a map corrects it first.
void FirebaseManager::LogEvent(std::string_view eventName) {
    ServiceCall("Firebase LogEvent", [&] { sdk::analytics().logEvent(eventName); });
}

void FirebaseManager::LogEvent(std::string_view eventName,
                               std::span<const sdk::AnalyticsParameter> para) {
    ServiceCall("Firebase LogEvent", [&] { sdk::analytics().logEvent(eventName, para); });
}

// Keys follow the same rule as event names, and order is kept. Keys that become equal are not
// merged: "a b" and "a-b" give two parameters named "a_b". A 64-bit integer stays a number and a
// float is widened to double, while a 32-bit integer goes out as text, so the type a caller picks
// decides how the value arrives.
std::vector<sdk::AnalyticsParameter> FirebaseManager::ConvertParameters(const EventParams& para) {
    std::vector<sdk::AnalyticsParameter> out;
    out.reserve(para.size());
    for (const auto& [key, value] : para) {
        sdk::AnalyticsParameter p{ValidateFirebaseName(key), {}};
        if (auto* n = std::get_if<std::int64_t>(&value))
            p.value = *n;
        else if (auto* f = std::get_if<float>(&value))
            p.value = static_cast<double>(*f);
        else if (auto* d = std::get_if<double>(&value))
            p.value = *d;
        else
            p.value = sdk::toText(value); // texts, 32-bit integers, enumerations, bools, none
        out.push_back(std::move(p));
    }
    return out;
}

void FirebaseManager::LogEvent(std::string_view eventName, const EventParams* para) {
    const std::string name = ValidateFirebaseName(eventName);
    // An empty map is treated like a missing one, and the event goes out by name alone.
    if (!para || para->empty()) {
        LogEvent(name);
        return;
    }
    const std::vector<sdk::AnalyticsParameter> params = ConvertParameters(*para);
    LogEvent(name, std::span<const sdk::AnalyticsParameter>(params));
}

// Replaces characters one for one, so the length stays the same and a second pass changes nothing:
// "song-1 end" becomes "song_1_end". Other characters and letter case are left alone, and nothing
// is shortened.
std::string FirebaseManager::ValidateFirebaseName(std::string_view inputStr) {
    std::string out(inputStr);
    for (char& c : out)
        if (c == ' ' || c == '-') c = '_';
    return out;
}

// Before Init() has bound the service this only logs a line. Otherwise it returns at once, and the
// result comes later through onRemoteConfigFetchComplete on the frame thread.
void FirebaseManager::FetchRemoteDataData(bool isTest) {
    fetch(shared_);
}

namespace {

// One remote value read through `read`, or T's zero when the service fails (the failure is
// logged by ServiceCall).
template <class T, class Read> T remoteValue(std::string_view name, Read read) {
    // A caller cannot tell a failed read from a stored zero, false or empty text, so a setting
    // where that matters needs its own check.
    T v{};
    ServiceCall("Firebase RemoteConfig", [&] { v = read(sdk::analytics().getValue(name)); });
    return v;
}

} // namespace

int FirebaseManager::GetIntValueRemoteConfig(std::string_view name) {
    // The service delivers 64 bits and the cast keeps the low 32: 3000000000 would come back as
    // -1294967296. Keep remote integers within the range of int.
    return static_cast<int>(
        remoteValue<std::int64_t>(name, [](const auto& value) { return value.longValue(); }));
}

float FirebaseManager::GetFloatValueRemoteConfig(std::string_view name) {
    // Narrowing to float leaves about seven significant digits, so large or very precise numbers
    // are better read as text.
    return static_cast<float>(
        remoteValue<double>(name, [](const auto& value) { return value.doubleValue(); }));
}

std::string FirebaseManager::GetStringValueRemoteConfig(std::string_view name) {
    return remoteValue<std::string>(name, [](const auto& value) { return value.stringValue(); });
}

bool FirebaseManager::GetBoolValueRemoteConfig(std::string_view name) {
    return remoteValue<bool>(name, [](const auto& value) { return value.booleanValue(); });
}

void FirebaseManager::DisplayAllKeys() {
    Development::Log("RemoteConfig Current Keys:", 3);
    ServiceCall("Firebase RemoteConfig", [&] {
        for (const std::string& key : sdk::analytics().keys())
            Development::Log("Firebase Remotes Key:" + key, 3);
    });
}

void FirebaseManager::OnMessageReceived(const sdk::PushMessage& message) {
    // Each part of a message is optional and tested by itself: a push that carries only data logs
    // just its key and value lines.
    if (message.notification) {
        engine::logInfo("title: " + message.notification->title);
        engine::logInfo("body: " + message.notification->body);
    }
    if (!message.from.empty()) engine::logInfo("from: " + message.from);
    if (message.link) engine::logInfo("link: " + *message.link);
    if (!message.data.empty()) {
        engine::logInfo("data:");
        for (const auto& [key, value] : message.data)
            engine::logInfo("  " + key + ": " + value);
    }
}

void FirebaseManager::OnTokenReceived(const std::string& token) {
    engine::logInfo("Firebase Received Registration Token: "); // the token itself stays private
}

void FirebaseManager::onEnable() {
    ServiceCall("Firebase Messaging", [&] {
        sdk::AnalyticsSdk& service = sdk::analytics();
        service.setTokenRegistrationOnInitEnabled(true);
        // The connections are kept because onDisable needs them to detach the handlers. The
        // handlers are static, so a signal does not depend on a manager instance.
        tokenConnection_ = service.tokenReceived.connect(&FirebaseManager::OnTokenReceived);
        messageConnection_ = service.messageReceived.connect(&FirebaseManager::OnMessageReceived);
    });
}

void FirebaseManager::onDisable() {
    // Ends what onEnable connected, so tokens and messages are no longer logged while the
    // behaviour is disabled.
    tokenConnection_.disconnect();
    messageConnection_.disconnect();
}
