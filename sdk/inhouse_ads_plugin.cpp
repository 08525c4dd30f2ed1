// The local in-house ads plugin: the static methods, their records and the scripted answers.
#include "sdk/inhouse_ads_plugin.h"

#include "engine/runtime.h"
#include "sdk/event_log.h"
#include "sdk/java_bridge.h"
#include "sdk/native_messages.h"
#include "sdk/values.h"

#include <algorithm>

namespace sdk {
namespace {

// Answers the calls made to a static Java class with scripted event texts. The constructor
// installs one function per method name, and each checks its argument count, records the call in
// the event log and then updates the plugin's state or queues answers. Queued answers sit in a
// list stamped with due time, frame and order. The pump, run at the early stage of the frame,
// sends those that are due to the receiving object and has the messages delivered. Show calls get
// their scripted answers only once "InitialAds" has come.
constexpr const char* kMask = "***";
constexpr std::size_t kActivationFields = 12;
constexpr std::size_t kSecretField = 4; // zero-based: the fifth field

// Empty pieces are kept, so "a;;b" gives "a", "" and "b", and an empty text gives one empty piece.
// The result therefore has at least one element, and its views point into the caller's text.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (std::size_t at = text.find(';'); at != std::string_view::npos; at = text.find(';', from)) {
        fields.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    fields.push_back(text.substr(from));
    return fields;
}

// 12 fields, each followed by ";", then ";;", and an advertising identifier.
bool wellFormedActivation(std::string_view text) {
    const auto fields = splitFields(text);
    // Fifteen pieces means exactly fourteen semicolons. The last three pieces must be empty and
    // the first must not be; the other eleven are not looked at.
    if (fields.size() != kActivationFields + 3) return false;
    for (std::size_t i = kActivationFields; i < fields.size(); ++i)
        if (!fields[i].empty()) return false;
    return !fields[0].empty();
}

} // namespace

// ---- scripts

InHouseAdsScript InHouseAdsScript::fills() {
    // Starting from silent() supplies the ready steps. Delays add up from step to step, so the
    // interstitial texts fall due 0.1, 1.1 and 1.2 seconds after the show call.
    InHouseAdsScript s = silent();
    s.interstitial = {{0.1, "fullads_show"}, {1.0, "fullads_end"}, {0.1, "fullads_close"}};
    s.rewarded = {{0.1, "videoads_show"}, {2.0, "videoads_end"}, {0.1, "videoads_close"}};
    s.banner = {{0.1, "bannerads_show"}};
    return s;
}

InHouseAdsScript InHouseAdsScript::errors() {
    // The banner list stays empty, so a banner show gets no answer under this script.
    InHouseAdsScript s = silent();
    s.interstitial = {{0.2, "fullads_error: no ads available"}};
    s.rewarded = {{0.2, "videoads_error: no ads available"}};
    return s;
}

InHouseAdsScript InHouseAdsScript::silent() {
    InHouseAdsScript s;
    s.ready = {
        {0.2, "Cpro_Request"}, {0.3, "Cpro_loaded"}, {0, "fullads_init"}, {0, "videoads_init"}};
    return s;
}

// The match is exact, and on false the caller's script is left as it was.
bool parseInHouseScript(std::string_view text, InHouseAdsScript& script) {
    if (text == "fill")
        script = InHouseAdsScript::fills();
    else if (text == "error")
        script = InHouseAdsScript::errors();
    else if (text == "silent")
        script = InHouseAdsScript::silent();
    else
        return false;
    return true;
}

// ---- the plugin

std::string InHouseAdsPlugin::maskActivation(std::string_view activation) {
    // At least six pieces are needed, so that a separator follows the fifth. "a;b;c;d;e;f" becomes
    // "a;b;c;d;***;f", while "a;b;c" is replaced whole by the mask.
    const auto fields = splitFields(activation);
    // Without the secret-key field where it belongs, nothing of the text can be trusted.
    if (fields.size() <= kSecretField + 1) return kMask;
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ';';
        out += i == kSecretField ? std::string_view(kMask) : fields[i];
    }
    return out;
}

InHouseAdsPlugin::InHouseAdsPlugin(engine::Runtime& runtime, EventLog& log,
                                   InHouseAdsOptions options)
    : runtime_(runtime), log_(log), options_(std::move(options)) {
    // Each method checks its arguments as a static method signature would.
    JavaMethods methods;
    const auto def = [&methods](std::string name, std::size_t arity,
                                std::function<JavaValue(const JavaArgs&)> fn) {
        // The wrapper owns its copies of the name, count and function, because it is called long
        // after this constructor's locals are gone. With the count checked first, the bodies below
        // can read a[0] freely.
        methods[name] = [arity, fn = std::move(fn), name](const JavaArgs& args) {
            if (args.size() != arity)
                throw ServiceError("java.lang.NoSuchMethodError: " + name + " takes " +
                                   std::to_string(arity) + " argument(s)");
            return fn(args);
        };
    };
    def("ActiveZelto", 1, [this](const JavaArgs& a) -> JavaValue {
        // Masking comes before recording, so the log gets the masked text even when the activation
        // is malformed. A malformed text returns 0 and leaves an earlier activation in force.
        record("ActiveZelto", {maskActivation(a[0])});
        if (!wellFormedActivation(a[0])) return 0;
        activated_ = true;
        return 1;
    });
    def("SetAdsId", 1, [this](const JavaArgs& a) -> JavaValue {
        record("SetAdsId", a);
        adsId_ = a[0];
        return {};
    });
    def("InitialAds", 1, [this](const JavaArgs& a) -> JavaValue {
        record("InitialAds", a, true);
        initialized_ = true;
        // The script is read at the time of the call, so a change made through options() affects
        // later calls but not the answers already queued.
        answer(options_.script.ready);
        return {};
    });
    def("ShowIntertitialAds", 0, [this](const JavaArgs&) -> JavaValue {
        show("ShowIntertitialAds", "fullads", options_.script.interstitial);
        return {};
    });
    def("ShowRewardAds", 0, [this](const JavaArgs&) -> JavaValue {
        show("ShowRewardAds", "videoads", options_.script.rewarded);
        return {};
    });
    def("ShowBannerAds", 0, [this](const JavaArgs&) -> JavaValue {
        show("ShowBannerAds", nullptr, options_.script.banner);
        return {};
    });
    // These three are recorded and change nothing else in the plugin.
    for (const char* name : {"SetCurrentBundleId", "SetCurrentAppName", "SetCurrentVersion"})
        def(name, 1, [this, name](const JavaArgs& a) -> JavaValue {
            record(name, a);
            return {};
        });
    class_ = installJavaClass(kClassName, std::move(methods));
    pump_ = runtime_.addPump(engine::PumpStage::Early, [this] { pump(); });
}

InHouseAdsPlugin::~InHouseAdsPlugin() {
    // The installed methods and the pump both capture this object, so both are withdrawn before
    // the members go.
    class_.disconnect();
    runtime_.removePump(pump_);
}

void InHouseAdsPlugin::record(std::string_view call, const std::vector<std::string>& args,
                              bool secret) {
    // With no arguments the text stays empty, which the log stores as null. A secret list is
    // reduced to a single mask, so not even its length is recorded.
    std::string json;
    if (args.size() == 1)
        json = JsonObject().add("arg", secret ? std::string(kMask) : args[0]).str();
    else if (!args.empty())
        json = JsonObject()
                   .addRaw("args", secret ? jsonStringArray({kMask}) : jsonStringArray(args))
                   .str();
    log_.call(kClassName, call, std::move(json));
}

void InHouseAdsPlugin::answer(const std::vector<PluginAnswer>& steps) {
    double at = runtime_.time().realtimeSinceStartup();
    const std::int64_t frame = runtime_.time().frameCount;
    for (const PluginAnswer& step : steps) {
        // A negative delay counts as zero, so a step never falls due before the one ahead of it.
        // The ready steps of silent() come due at 0.2, 0.5, 0.5 and 0.5 seconds, and the order
        // number keeps the last three in sequence.
        at += std::max(0.0, step.delay);
        scheduled_.push_back({at, frame, nextOrder_++, step.text});
    }
}

void InHouseAdsPlugin::show(const char* call, const char* kind,
                            const std::vector<PluginAnswer>& steps) {
    record(call, {});
    // The banner call passes a null kind, so a banner show before "InitialAds" is recorded but not
    // answered.
    if (initialized_)
        answer(steps);
    else if (kind)
        answer({{0.1, std::string(kind) + "_error: not initialized"}});
}

void InHouseAdsPlugin::pump() {
    const double now = runtime_.time().realtimeSinceStartup();
    const std::int64_t frame = runtime_.time().frameCount;
    std::vector<Scheduled> due;
    std::erase_if(scheduled_, [&](Scheduled& s) {
        // An answer queued in frame 7 can go out in frame 8 at the earliest, even with no delay.
        if (s.due > now || s.frame >= frame) return false;
        due.push_back(std::move(s));
        return true;
    });
    // Answers of overlapping scripts are merged by due time, with the queueing order deciding
    // ties.
    std::sort(due.begin(), due.end(), [](const Scheduled& a, const Scheduled& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    // The due answers have already left the queue here, so a receiver that calls the plugin during
    // delivery can queue new ones without disturbing this loop.
    for (Scheduled& s : due)
        NativeMessages::send(options_.receiverObject, options_.receiverMethod, std::move(s.text));
    NativeMessages::deliver();
}

} // namespace sdk
