// FirebaseManager: the analytics, remote-configuration and messaging manager. It checks that the
// service is ready, switches on the parts the scene enables, starts the first remote-config
// fetch, tells start-up when the service is ready and when a fetch has ended, converts event
// parameters for the dispatcher and logs push messages.
//
// Threads: the service completes its asynchronous work on a worker thread. That code touches only
// the manager's shared state below (kept alive by the completions themselves, so a completion
// that arrives after the manager is gone is harmless), the service and Development::Log, and
// hands everything else to the frame thread through DoOnMainThread. The two notifications are
// raised on the frame thread only.
#pragma once

#include "game/services/analytic_service.h"
#include "game/utils/delegate.h"
#include "game/utils/singleton_mono.h"
#include "sdk/analytics_sdk.h"
#include "sdk/signal.h"

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class FirebaseManager : public Kestrune::Utils::SingletonMono<FirebaseManager> {
public:
    // Scene configuration (the defaults of the code leave every part off).
    bool enableFirebaseCloudMessage = false;
    bool enableFirebaseRemoteConfig = false;
    bool enableFirebaseAnalytic = false;
    float remoteConfigFetchTimeExpire = 0; // hours, the cache expiration of every fetch
    std::string topic = "TestTopic";       // push topic to subscribe to

    // Raised with true once the service is ready and the enabled parts are on.
    static inline Kestrune::Utils::Delegate<bool> onCheckFirebaseDependencyFinish;
    // Raised after every fetch: true when completed, false when cancelled or failed.
    static inline Kestrune::Utils::Delegate<bool> onRemoteConfigFetchComplete;

    FirebaseManager();

    // Starts the service's readiness check (frame thread, once at start-up).
    void Init();
    // Any thread.
    bool IsFirebaseAnalyticInitSuccess() const;
    sdk::DependencyStatus dependencyStatus() const;

    // Frame thread. Errors of the service are caught: "Firebase LogEvent Exception:" + message.
    void LogEvent(std::string_view eventName);
    void LogEvent(std::string_view eventName, std::span<const sdk::AnalyticsParameter> para);
    // Converts the map (64-bit integers stay integers, floats become 64-bit floats, everything
    // else its text) with every name validated; none or empty logs without parameters.
    void LogEvent(std::string_view eventName, const EventParams* para);
    static std::vector<sdk::AnalyticsParameter> ConvertParameters(const EventParams& para);

    // Any thread: every space and "-" becomes "_".
    static std::string ValidateFirebaseName(std::string_view inputStr);

    // Starts a fetch; any thread. `isTest` has no effect.
    void FetchRemoteDataData(bool isTest);

    // Remote-configuration reads (frame thread).
    int GetIntValueRemoteConfig(std::string_view name);     // 64-bit read, truncated to 32
    float GetFloatValueRemoteConfig(std::string_view name); // 64-bit read, narrowed
    std::string GetStringValueRemoteConfig(std::string_view name);
    bool GetBoolValueRemoteConfig(std::string_view name);
    void DisplayAllKeys();

    // Push handlers (the service's thread): they only write to the platform log.
    static void OnMessageReceived(const sdk::PushMessage& message);
    static void OnTokenReceived(const std::string& token);

    // Shared with the worker-thread completions.
    struct Shared;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    std::shared_ptr<Shared> shared_;
    sdk::Connection tokenConnection_;
    sdk::Connection messageConnection_;
};
