// The local attribution service.
#include "sdk/attribution_sdk.h"

#include "sdk/event_log.h"

namespace sdk {
namespace {

// Secrets are recorded as their length only, so the log shows that a key was given.
std::string secretArgs(std::string_view name, std::string_view secret) {
    // For the name "dev_key" and a four-character key this gives one field, dev_key_length, with
    // the value 4.
    return JsonObject()
        .add(std::string(name) + "_length", static_cast<std::int64_t>(secret.size()))
        .str();
}

} // namespace

void LocalAttributionSdk::setDevKey(std::string_view devKey) {
    {
        std::lock_guard lock(mutex_);
        devKey_ = devKey;
    }
    log_.call("attribution", "setDevKey", secretArgs("dev_key", devKey));
}

void LocalAttributionSdk::setAppId(std::string_view appId) {
    log_.call("attribution", "setAppId", JsonObject().add("app_id", appId).str());
}

void LocalAttributionSdk::init(std::string_view devKey) {
    {
        std::lock_guard lock(mutex_);
        // Stored apart from the setDevKey() value so that keysMatch() can compare the two. A
        // repeated init() replaces the key, and started_ stays true.
        initKey_ = devKey;
        started_ = true;
    }
    log_.call("attribution", "init", secretArgs("dev_key", devKey));
}

void LocalAttributionSdk::requestConversionData(std::string_view receiver) {
    log_.call("attribution", "requestConversionData", JsonObject().add("receiver", receiver).str());
}

void LocalAttributionSdk::reportAppLaunch() {
    log_.call("attribution", "reportAppLaunch", {});
}

void LocalAttributionSdk::sendRichEvent(std::string_view name, const TextPairs& params) {
    {
        std::lock_guard lock(mutex_);
        // Thrown before the event is logged, so a refused event leaves no record; unwinding
        // releases the lock. An empty failure_ means events are accepted.
        if (!failure_.empty()) throw ServiceError(failure_);
    }
    log_.event("attribution", name, toJson(params));
}

void LocalAttributionSdk::setEventFailure(std::string message) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
}

bool LocalAttributionSdk::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool LocalAttributionSdk::keysMatch() const {
    std::lock_guard lock(mutex_);
    // Both keys start out empty and would compare equal, so the first test keeps the answer false
    // until setDevKey() has been given a key.
    return !devKey_.empty() && devKey_ == initKey_;
}

} // namespace sdk
