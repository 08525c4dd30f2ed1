// The install-attribution service: developer key, app id, start-up, the app-launch report and
// rich in-app events with text parameters. The local service records every call (the developer
// key only as its length, never in the clear) and every event under the back-end "attribution".
#pragma once

#include "sdk/service_error.h"
#include "sdk/values.h"

#include <mutex>
#include <string>
#include <string_view>

namespace sdk {

class EventLog;

class AttributionSdk {
public:
    virtual ~AttributionSdk() = default;
    virtual void setDevKey(std::string_view devKey) = 0;
    virtual void setAppId(std::string_view appId) = 0;
    virtual void init(std::string_view devKey) = 0;
    // Asks for the install-conversion data to be delivered to the named receiver object.
    virtual void requestConversionData(std::string_view receiver) = 0;
    virtual void reportAppLaunch() = 0;
    // Raises ServiceError when the service refuses the event.
    virtual void sendRichEvent(std::string_view name, const TextPairs& params) = 0;
};

class LocalAttributionSdk final : public AttributionSdk {
public:
    explicit LocalAttributionSdk(EventLog& log) : log_(log) {}

    void setDevKey(std::string_view devKey) override;
    void setAppId(std::string_view appId) override;
    void init(std::string_view devKey) override;
    void requestConversionData(std::string_view receiver) override;
    void reportAppLaunch() override;
    void sendRichEvent(std::string_view name, const TextPairs& params) override;

    // Fault injection: while set, sendRichEvent raises ServiceError with this message.
    void setEventFailure(std::string message);
    bool started() const;
    // True when the key given to init() equals the one given to setDevKey() (compared in memory).
    bool keysMatch() const;

private:
    EventLog& log_;
    mutable std::mutex mutex_;
    std::string devKey_;  // held in memory only
    std::string initKey_; // held in memory only
    bool started_ = false;
    std::string failure_;
};

} // namespace sdk
