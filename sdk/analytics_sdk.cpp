// The local analytics, remote-configuration and messaging service.
#include "sdk/analytics_sdk.h"

#include "sdk/event_log.h"
#include "sdk/worker.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

namespace sdk {
namespace {

// Plays the analytics, remote-configuration and messaging service locally, with no network: calls
// go to the event log, and configuration values come from a JSON file. Asynchronous operations are
// posted to a worker, which runs their callbacks and raises the token and message signals. One
// mutex guards the state shared between callers and worker, and it is released before callbacks,
// signals and log writes. Configuration values move in steps: a fetch stages them, activateFetched
// makes them current, and getValue reads the current ones before the defaults.
constexpr const char* kSdk = "analytics";

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Defaults are stored as text so that they read back through the same ConfigValue conversions as
// server values.
std::string configText(const ConfigDefault& v) {
    struct Visit {
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int32_t n) const { return std::to_string(n); }
        std::string operator()(double d) const { return numberText(d); }
    };
    return std::visit(Visit{}, v);
}

// The text form the server gives a JSON value: texts as they are, other values as JSON.
std::string serverText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    // Floats take the same numberText path as defaults, so a number reads alike from either
    // source. A bool falls through to dump() and becomes "true" or "false", which booleanValue()
    // understands.
    if (v.is_number_float()) return numberText(v.get<double>());
    return v.dump();
}

std::string newToken() {
    std::random_device rd;
    std::uniform_int_distribution<std::uint64_t> dist;
    // Sixteen hex digits for 64 bits plus the terminating null; %016llx pads small numbers with
    // zeros, so every token has the same length.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(dist(rd)));
    return std::string("local-token-") + buf;
}

} // namespace

const char* dependencyStatusName(DependencyStatus status) {
    switch (status) {
    case DependencyStatus::Available:
        return "Available";
    case DependencyStatus::UnavailableDisabled:
        return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid:
        return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing:
        return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission:
        return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdaterequired:
        return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableUpdating:
        return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther:
        return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    return "UnavailableOther";
}

// ---- ConfigValue

std::int64_t ConfigValue::longValue() const {
    std::int64_t n = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, n);
    // The whole text must be consumed: "42" returns here, while "3.9" stops at the point and goes
    // on to the float path, which truncates it to 3.
    if (r.ec == std::errc() && r.ptr == end) return n;
    const double d = doubleValue();
    // The bound lies just below 2^63 (about 9.223e18), because converting a double outside the
    // 64-bit range is undefined. "9300000000000000000" overflows the integer parse, reads as
    // 9.3e18 and so gives 0.
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    return 0;
}

double ConfigValue::doubleValue() const {
    double d = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, d);
    // Partial matches count as no number: "1.5x", " 1.5" and the empty text all give 0.
    return (r.ec == std::errc() && r.ptr == end) ? d : 0.0;
}

bool ConfigValue::booleanValue() const {
    const std::string t = lower(text);
    return t == "true" || t == "1" || t == "yes" || t == "on";
}

// ---- LocalAnalyticsSdk

struct LocalAnalyticsSdk::State {
    // Not recursive, so nothing that may call back into the service can run while it is held.
    mutable std::mutex mutex;
    AnalyticsOptions options;
    std::string logFailure;
    bool collection = false;
    bool ready = false; // the readiness check answered Available
    bool tokenOnInit = false;
    bool tokenDelivered = false;
    std::string token = newToken();
    std::set<std::string> topics;
    std::map<std::string, std::string> defaults;
    std::map<std::string, std::string> fetched; // waiting for activation
    std::map<std::string, std::string> active;
    // Kept apart from the map because a server with no values is also a valid fetch: an empty map
    // can still be waiting for activation.
    bool fetchedPending = false;
    FetchInfo info;
    // Set only by a fetch that really read the values, so a failed fetch never counts as a fresh
    // cache.
    std::optional<std::chrono::system_clock::time_point> lastServed;
};

// The worker's mode is read from options in the initializer list, before the body moves options
// into the state.
LocalAnalyticsSdk::LocalAnalyticsSdk(EventLog& log, AnalyticsOptions options)
    : log_(log), state_(std::make_unique<State>()),
      worker_(std::make_unique<Worker>(options.completeEachFrame ? Worker::Mode::Deferred
                                                                 : Worker::Mode::Thread)) {
    state_->options = std::move(options);
}

LocalAnalyticsSdk::~LocalAnalyticsSdk() {
    worker_->stop(); // queued completions run now, while the state and the worker still exist
}

void LocalAnalyticsSdk::checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
    log_.call(kSdk, "checkAndFixDependenciesAsync", {});
    worker_->post([this, done = std::move(done)] {
        DependencyStatus status;
        {
            std::lock_guard lock(state_->mutex);
            // Read when the task runs, not when the check was requested, so a status set in
            // between is the one reported.
            status = state_->options.dependencyStatus;
            state_->ready = status == DependencyStatus::Available;
        }
        // The callback runs unlocked and before the token, so a listener learns the readiness
        // result first.
        if (done) done(status);
        deliverToken();
    });
}

// Runs on the worker: the token arrives once the service is up and registration is on.
void LocalAnalyticsSdk::deliverToken() {
    std::string token;
    {
        std::lock_guard lock(state_->mutex);
        // Both conditions may come true in either order, so the readiness check and the
        // registration switch each try. Whichever completes the pair delivers; the flag, set under
        // the same lock, keeps the token to one delivery.
        if (!state_->ready || !state_->tokenOnInit || state_->tokenDelivered) return;
        state_->tokenDelivered = true;
        token = state_->token;
    }
    tokenReceived.emit(token);
}

void LocalAnalyticsSdk::setAnalyticsCollectionEnabled(bool enabled) {
    {
        std::lock_guard lock(state_->mutex);
        state_->collection = enabled;
    }
    log_.call(kSdk, "setAnalyticsCollectionEnabled", JsonObject().add("enabled", enabled).str());
}

void LocalAnalyticsSdk::logEvent(std::string_view name) {
    logEvent(name, {});
}

void LocalAnalyticsSdk::logEvent(std::string_view name,
                                 std::span<const AnalyticsParameter> params) {
    bool collecting;
    {
        std::lock_guard lock(state_->mutex);
        // Tested before the collection switch, so a set failure message raises even while
        // collection is disabled.
        if (!state_->logFailure.empty()) throw ServiceError(state_->logFailure);
        collecting = state_->collection;
    }
    if (!collecting) {
        // Received but not collected: shown in the calls, not as an analytics event.
        log_.call(kSdk, "logEvent",
                  JsonObject().add("name", name).add("dropped", "collection disabled").str());
        return;
    }
    // Stays empty when there are no parameters, rather than becoming an empty JSON object.
    std::string json;
    if (!params.empty()) {
        JsonObject o;
        for (const auto& p : params)
            std::visit([&](const auto& v) { o.add(p.name, v); }, p.value);
        json = o.str();
    }
    log_.event(kSdk, name, std::move(json));
}

void LocalAnalyticsSdk::setUserProperty(std::string_view name, std::string_view value) {
    log_.userProperty(name, value);
}

void LocalAnalyticsSdk::subscribe(std::string_view topic) {
    {
        std::lock_guard lock(state_->mutex);
        state_->topics.emplace(topic);
    }
    log_.call(kSdk, "subscribe", JsonObject().add("topic", topic).str());
}

void LocalAnalyticsSdk::setTokenRegistrationOnInitEnabled(bool enabled) {
    {
        std::lock_guard lock(state_->mutex);
        state_->tokenOnInit = enabled;
    }
    log_.call(kSdk, "setTokenRegistrationOnInitEnabled",
              JsonObject().add("enabled", enabled).str());
    // Posted rather than called directly, so the token is raised by the worker even if the service
    // is already ready.
    if (enabled) worker_->post([this] { deliverToken(); });
}

void LocalAnalyticsSdk::setDeveloperMode(bool enabled) {
    log_.call(kSdk, "setConfigSettings", JsonObject().add("developer_mode", enabled).str());
}

void LocalAnalyticsSdk::setDefaults(
    const std::vector<std::pair<std::string, ConfigDefault>>& defaults) {
    JsonObject args;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& entry : defaults) {
            const std::string& key = entry.first;
            // Merges into the earlier defaults: a key not named in this call keeps its value, and
            // a repeated key takes the last one.
            state_->defaults[key] = configText(entry.second);
            std::visit([&](const auto& v) { args.add(key, v); }, entry.second);
        }
    }
    log_.call(kSdk, "setDefaults", args.str());
}

// The outcome only tells how the task ended; whether values arrived is told by fetchInfo(). Served
// values stay invisible to getValue() until activateFetched().
void LocalAnalyticsSdk::fetchAsync(double cacheExpirationHours,
                                   std::function<void(TaskOutcome)> done) {
    log_.call(kSdk, "fetch",
              JsonObject().add("cache_expiration_hours", cacheExpirationHours).str());
    worker_->post([this, cacheExpirationHours, done = std::move(done)] {
        using clock = std::chrono::system_clock;
        const auto now = state_->options.fixedNow.value_or(clock::now());
        TaskOutcome outcome = TaskOutcome::Completed;
        std::unique_lock lock(state_->mutex);
        State& s = *state_;
        // Records the failure only; staged and active values and the last fetch time stay as they
        // were. The caller must hold the lock.
        auto fail = [&](FetchFailureReason reason) {
            s.info.lastFetchStatus = LastFetchStatus::Failure;
            s.info.lastFetchFailureReason = reason;
        };
        switch (s.options.fetch) {
        case FetchBehaviour::Fail:
            fail(FetchFailureReason::Error);
            outcome = TaskOutcome::Faulted;
            break;
        case FetchBehaviour::Cancel:
            outcome = TaskOutcome::Cancelled;
            break;
        // The task still completes, so only the info shows the refusal. With throttleSeconds at
        // 3600 the end time is one hour after now.
        case FetchBehaviour::Throttle:
            fail(FetchFailureReason::Throttled);
            s.info.throttledEndTime =
                now + std::chrono::duration_cast<clock::duration>(
                          std::chrono::duration<double>(s.options.throttleSeconds));
            break;
        case FetchBehaviour::Pending:
            s.info.lastFetchStatus = LastFetchStatus::Pending;
            break;
        case FetchBehaviour::Serve: {
            const auto maxAge = std::chrono::duration<double>(cacheExpirationHours * 3600.0);
            // With 12 hours the limit is 43200 seconds: a fetch 11 hours after the last served one
            // ends here as Completed, leaving info and staged values untouched. With 0 hours an
            // age of zero or more is never below the limit, so the file is read again.
            if (s.lastServed && now - *s.lastServed < maxAge) break; // served from the cache
            const std::filesystem::path file = s.options.remoteConfigFile;
            // The file is read unlocked, so other threads can use the service during slow disk
            // access; the path was copied first because it may be changed meanwhile.
            lock.unlock();
            std::map<std::string, std::string> values;
            bool ok = true;
            std::error_code ec;
            if (!file.empty() && std::filesystem::exists(file, ec)) {
                std::ifstream in(file, std::ios::binary);
                // Exceptions are turned off, so malformed text yields a discarded value, which is
                // tested below, instead of throwing out of the worker task.
                nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
                ok = in.good() || in.eof();
                ok = ok && !j.is_discarded() && j.is_object();
                if (ok)
                    for (auto it = j.begin(); it != j.end(); ++it)
                        values[it.key()] = serverText(it.value());
            }
            lock.lock();
            if (!ok) {
                fail(FetchFailureReason::Error);
                outcome = TaskOutcome::Faulted;
                break;
            }
            // Replaces the staged set as a whole, so keys gone from the file do not linger.
            s.fetched = std::move(values);
            s.fetchedPending = true;
            s.lastServed = now;
            s.info.lastFetchStatus = LastFetchStatus::Success;
            s.info.lastFetchFailureReason = FetchFailureReason::Invalid;
            s.info.fetchTime = now;
            break;
        }
        }
        // Callbacks commonly call activateFetched() or fetchInfo(), which take the same mutex and
        // would deadlock if it were still held. Every case reaches this point with the lock held.
        lock.unlock();
        if (done) done(outcome);
    });
}

bool LocalAnalyticsSdk::activateFetched() {
    bool activated;
    {
        std::lock_guard lock(state_->mutex);
        // True once per served fetch: a second call without a new fetch changes nothing and
        // returns false.
        activated = state_->fetchedPending;
        if (activated) {
            state_->active = state_->fetched;
            state_->fetchedPending = false;
        }
    }
    log_.call(kSdk, "activateFetched", JsonObject().add("activated", activated).str());
    return activated;
}

FetchInfo LocalAnalyticsSdk::fetchInfo() {
    std::lock_guard lock(state_->mutex);
    return state_->info;
}

ConfigValue LocalAnalyticsSdk::getValue(std::string_view key) {
    std::lock_guard lock(state_->mutex);
    const std::string k(key);
    // A key missing from the active set falls back to its default, even if an earlier activation
    // had it. With neither, the result is an empty text marked Static, which reads as 0 or false.
    if (auto it = state_->active.find(k); it != state_->active.end())
        return {it->second, ValueSource::Remote};
    if (auto it = state_->defaults.find(k); it != state_->defaults.end())
        return {it->second, ValueSource::Default};
    return {};
}

std::vector<std::string> LocalAnalyticsSdk::keys() {
    std::lock_guard lock(state_->mutex);
    // The set merges keys present in both maps and gives the sorted order.
    std::set<std::string> all;
    for (const auto& [k, v] : state_->active)
        all.insert(k);
    for (const auto& [k, v] : state_->defaults)
        all.insert(k);
    return {all.begin(), all.end()};
}

void LocalAnalyticsSdk::setDependencyStatus(DependencyStatus status) {
    std::lock_guard lock(state_->mutex);
    state_->options.dependencyStatus = status;
}

void LocalAnalyticsSdk::setFetchBehaviour(FetchBehaviour behaviour) {
    std::lock_guard lock(state_->mutex);
    state_->options.fetch = behaviour;
}

void LocalAnalyticsSdk::setRemoteConfigFile(std::filesystem::path file) {
    std::lock_guard lock(state_->mutex);
    state_->options.remoteConfigFile = std::move(file);
}

void LocalAnalyticsSdk::setLogEventFailure(std::string message) {
    std::lock_guard lock(state_->mutex);
    // An empty message switches the failure off again.
    state_->logFailure = std::move(message);
}

void LocalAnalyticsSdk::injectMessage(PushMessage message) {
    // The message is moved into the task, so it outlives this call until the worker raises it.
    worker_->post([this, m = std::move(message)] { messageReceived.emit(m); });
}

void LocalAnalyticsSdk::drain() {
    worker_->drain();
}

void LocalAnalyticsSdk::pump() {
    worker_->runQueued();
}

void LocalAnalyticsSdk::shutdown() {
    // The destructor stops the worker too, so after a shutdown stop() runs a second time.
    worker_->stop();
}

bool LocalAnalyticsSdk::analyticsCollectionEnabled() const {
    std::lock_guard lock(state_->mutex);
    return state_->collection;
}

std::vector<std::string> LocalAnalyticsSdk::subscribedTopics() const {
    std::lock_guard lock(state_->mutex);
    return {state_->topics.begin(), state_->topics.end()};
}

std::string LocalAnalyticsSdk::token() const {
    std::lock_guard lock(state_->mutex);
    // Returns a copy, and the token can be read here even before it has been delivered.
    return state_->token;
}

} // namespace sdk
