// The analytics, remote-configuration and messaging service. Its asynchronous operations (the
// readiness check, fetches) complete on the service's worker thread, and so do the push token
// and incoming messages; everything else is called on the frame thread. Every call is safe from
// any thread.
//
// The local service records analytics events in the event log under the back-end "analytics",
// user properties in `user_properties` and every other call in `calls`. Its remote
// configuration is served from a local JSON file that stands for the server: one object of keys
// to values (texts, numbers, bools). A missing file is a server with no values published; a file
// that cannot be read or parsed makes the fetch fail.
#pragma once

#include "sdk/service_error.h"
#include "sdk/signal.h"
#include "sdk/values.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sdk {

class EventLog;
class Worker;

// Result of the readiness check; 0 means the service can be used.
enum class DependencyStatus : int {
    Available = 0,
    UnavailableDisabled = 1,
    UnavailableInvalid = 2,
    UnavailableMissing = 3,
    UnavailablePermission = 4,
    UnavailableUpdaterequired = 5,
    UnavailableUpdating = 6,
    UnavailableOther = 7,
};
const char* dependencyStatusName(DependencyStatus status);

// One analytics event parameter: text, 64-bit integer or 64-bit float.
struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, std::int64_t, double> value;
};

// How an asynchronous task ended.
enum class TaskOutcome { Completed, Cancelled, Faulted };

enum class LastFetchStatus : int { Success = 0, Failure = 1, Pending = 2 };
enum class FetchFailureReason : int { Invalid = 0, Throttled = 1, Error = 2 };

struct FetchInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Success;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
    std::chrono::system_clock::time_point throttledEndTime{};
    std::chrono::system_clock::time_point fetchTime{};
};

enum class ValueSource { Static, Default, Remote };

// A remote-configuration value, readable as text, integer, float or bool.
struct ConfigValue {
    std::string text;
    ValueSource source = ValueSource::Static;

    const std::string& stringValue() const { return text; }
    std::int64_t longValue() const; // an integer text; a float text truncated; otherwise 0
    double doubleValue() const;     // a number text; otherwise 0
    bool booleanValue() const;      // "true", "1", "yes", "on" (any case); otherwise false
};

// Default values: text, 32-bit integer or 64-bit float.
using ConfigDefault = std::variant<std::string, std::int32_t, double>;

struct PushNotification {
    std::string title;
    std::string body;
};

struct PushMessage {
    std::optional<PushNotification> notification;
    std::string from;
    std::optional<std::string> link;
    TextPairs data;
};

class AnalyticsSdk {
public:
    virtual ~AnalyticsSdk() = default;

    // ---- readiness; `done` runs on the worker thread
    virtual void checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) = 0;

    // ---- analytics; logEvent raises ServiceError when the service refuses the event
    virtual void setAnalyticsCollectionEnabled(bool enabled) = 0;
    virtual void logEvent(std::string_view name) = 0;
    virtual void logEvent(std::string_view name, std::span<const AnalyticsParameter> params) = 0;
    virtual void setUserProperty(std::string_view name, std::string_view value) = 0;

    // ---- messaging; both notifications are raised on the worker thread
    virtual void subscribe(std::string_view topic) = 0;
    virtual void setTokenRegistrationOnInitEnabled(bool enabled) = 0;
    Signal<const std::string&> tokenReceived;
    Signal<const PushMessage&> messageReceived;

    // ---- remote configuration
    virtual void setDeveloperMode(bool enabled) = 0;
    virtual void
    setDefaults(const std::vector<std::pair<std::string, ConfigDefault>>& defaults) = 0;
    // `done` runs on the worker thread.
    virtual void fetchAsync(double cacheExpirationHours, std::function<void(TaskOutcome)> done) = 0;
    virtual bool activateFetched() = 0; // true when fetched values became the active ones
    virtual FetchInfo fetchInfo() = 0;
    virtual ConfigValue getValue(std::string_view key) = 0;
    virtual std::vector<std::string> keys() = 0; // active and default keys, sorted
};

// What the local server does when asked to fetch.
enum class FetchBehaviour {
    Serve,    // read the remote-configuration file
    Fail,     // the task faults
    Cancel,   // the task is cancelled
    Throttle, // the task completes; the info reports failure, throttled
    Pending,  // the task completes; the info reports pending
};

struct AnalyticsOptions {
    std::filesystem::path remoteConfigFile; // the stand-in server's values
    DependencyStatus dependencyStatus = DependencyStatus::Available;
    FetchBehaviour fetch = FetchBehaviour::Serve;
    double throttleSeconds = 3600; // how long a throttled fetch blocks fetching
    // Complete on the frame thread, once a frame (the service host pumps it), instead of on a
    // worker thread: the same run then records the same events in the same order.
    bool completeEachFrame = false;
    // The instant the stand-in server takes for "now" (fetch times, throttling); none: the wall
    // clock. A screenshot fixes it, so the fetch time it shows is the same on every run.
    std::optional<std::chrono::system_clock::time_point> fixedNow;
};

class LocalAnalyticsSdk final : public AnalyticsSdk {
public:
    LocalAnalyticsSdk(EventLog& log, AnalyticsOptions options);
    ~LocalAnalyticsSdk() override; // runs the worker's queued tasks, then joins it

    void checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) override;
    void setAnalyticsCollectionEnabled(bool enabled) override;
    void logEvent(std::string_view name) override;
    void logEvent(std::string_view name, std::span<const AnalyticsParameter> params) override;
    void setUserProperty(std::string_view name, std::string_view value) override;
    void subscribe(std::string_view topic) override;
    void setTokenRegistrationOnInitEnabled(bool enabled) override;
    void setDeveloperMode(bool enabled) override;
    void setDefaults(const std::vector<std::pair<std::string, ConfigDefault>>& defaults) override;
    void fetchAsync(double cacheExpirationHours, std::function<void(TaskOutcome)> done) override;
    bool activateFetched() override;
    FetchInfo fetchInfo() override;
    ConfigValue getValue(std::string_view key) override;
    std::vector<std::string> keys() override;

    // ---- control of the stand-in (tests, command line)
    void setDependencyStatus(DependencyStatus status); // answers the next readiness check
    void setFetchBehaviour(FetchBehaviour behaviour);
    void setRemoteConfigFile(std::filesystem::path file);
    // While set, logEvent raises ServiceError with this message.
    void setLogEventFailure(std::string message);
    // Delivers a push message on the worker thread, as if it had arrived from the server.
    void injectMessage(PushMessage message);
    // Blocks until every asynchronous task started so far has completed.
    void drain();
    // With completeEachFrame: completes what was started before this call.
    void pump();
    // Runs the queued completions and stops the worker; later asynchronous calls never complete.
    void shutdown();
    bool analyticsCollectionEnabled() const;
    std::vector<std::string> subscribedTopics() const;
    std::string token() const;

private:
    struct State;
    void deliverToken();
    EventLog& log_;
    std::unique_ptr<State> state_;
    std::unique_ptr<Worker> worker_; // last: joined first, while the state still exists
};

} // namespace sdk
