// The local in-house ads plugin: it stands behind the static class
// "com.kestrune.inhouseads2.InHouseAdsPlugin" and answers as the maker's plugin does, with event
// texts sent to the receiving scene object's "LogEvent" through NativeMessages.
//
// Every call is recorded in the event log's `calls` (sdk = the class name, call = the method
// name, args {"arg": text} or null). The secret key never reaches the log: the activation text
// is recorded with its secret-key field (the fifth) masked, and "InitialAds" with its argument
// masked.
//
// How it answers is a script: after "InitialAds" it reports its ads ready; a show request is
// answered by the steps of that kind of ad (by default: shown, then end, then close; or an error
// text). A show before "InitialAds" is answered with "<kind>_error" and "not initialized". Each
// step waits its delay in real time after the previous one; answers are sent by the pump, never
// inside the call, so the game sees them on a later frame. Frame thread only.
//
//   sdk::InHouseAdsPlugin plugin(runtime, services.eventLog());   // after the runtime
#pragma once

#include "sdk/signal.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Runtime;
}

namespace sdk {

class EventLog;

// One answer: `text` sent `delay` seconds after the previous step of the same script.
struct PluginAnswer {
    double delay = 0;
    std::string text;
};

struct InHouseAdsScript {
    std::vector<PluginAnswer> ready;        // after "InitialAds"
    std::vector<PluginAnswer> interstitial; // after each "ShowIntertitialAds"
    std::vector<PluginAnswer> rewarded;     // after each "ShowRewardAds"
    std::vector<PluginAnswer> banner;       // after each "ShowBannerAds"

    // Ready, and every show runs to its end and closes.
    static InHouseAdsScript fills();
    // Ready, but every show fails with an error text.
    static InHouseAdsScript errors();
    // Ready, and shows are never answered.
    static InHouseAdsScript silent();
};
// "fill", "error", "silent"; false when the text names none of them.
bool parseInHouseScript(std::string_view text, InHouseAdsScript& script);

struct InHouseAdsOptions {
    // Where the events go: the manager's scene object and its entry point.
    std::string receiverObject = "[@InHouseCrossPromotionHelper]";
    std::string receiverMethod = "LogEvent";
    InHouseAdsScript script = InHouseAdsScript::fills();
};

class InHouseAdsPlugin {
public:
    static constexpr const char* kClassName = "com.kestrune.inhouseads2.InHouseAdsPlugin";

    // Installs the class and a pump on `runtime` that sends due answers and delivers the queued
    // messages. Destroy it before the runtime and the event log.
    InHouseAdsPlugin(engine::Runtime& runtime, EventLog& log, InHouseAdsOptions options = {});
    ~InHouseAdsPlugin();
    InHouseAdsPlugin(const InHouseAdsPlugin&) = delete;
    InHouseAdsPlugin& operator=(const InHouseAdsPlugin&) = delete;

    InHouseAdsOptions& options() { return options_; }
    bool activated() const { return activated_; }     // a well-formed "ActiveZelto" came
    bool initialized() const { return initialized_; } // "InitialAds" came
    const std::string& adsId() const { return adsId_; }
    std::size_t pendingAnswers() const { return scheduled_.size(); }

    // The activation text with its secret-key field masked, as recorded.
    static std::string maskActivation(std::string_view activation);

private:
    struct Scheduled {
        double due;         // real time
        std::int64_t frame; // the frame it was scheduled in: due at the earliest in the next
        std::uint64_t order;
        std::string text;
    };
    void record(std::string_view call, const std::vector<std::string>& args, bool secret = false);
    void answer(const std::vector<PluginAnswer>& steps);
    void show(const char* call, const char* kind, const std::vector<PluginAnswer>& steps);
    void pump();

    engine::Runtime& runtime_;
    EventLog& log_;
    InHouseAdsOptions options_;
    Connection class_;
    int pump_ = 0;
    std::vector<Scheduled> scheduled_;
    std::uint64_t nextOrder_ = 0;
    bool activated_ = false;
    bool initialized_ = false;
    std::string adsId_;
};

} // namespace sdk
