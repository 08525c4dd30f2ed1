// The cross-promotion manager: provider set, activation, event texts and show completions.
#include "game/crosspromotion/in_house_cross_promotion_helper.h"

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "game/crosspromotion/in_house_cross_promotion_android.h"
#include "game/crosspromotion/in_house_event_callback.h"
#include "game/crosspromotion/ip_manager.h"
#include "sdk/advertising_id.h"
#include "sdk/native_messages.h"

#include <algorithm>

namespace Kestrune::CrossPromotion {

// Runs the ads from identifier request to show result. Initialize builds the providers and asks
// for the advertising identifier; its arrival triggers activation, handler attachment and the
// providers' own initialisation, in that order. A show stores its completion in the slot for its
// kind and then calls the first provider. Results come back either as plugin texts through
// LogEvent or as provider notifications, and both ways end in the same slots, where the first
// result empties the slot.
void InHouseCrossPromotionHelper::awake() {
    messages_ = sdk::NativeMessages::receive(*this, "LogEvent",
                                             [this](const std::string& text) { LogEvent(text); });
}

void InHouseCrossPromotionHelper::start() {
    // The object must survive scene changes, since it receives the plugin's texts and holds the
    // pending completions and the providers.
    gameObject().runtime().dontDestroyOnLoad(gameObject());
}

void InHouseCrossPromotionHelper::onApplicationPause(bool paused) {
    // Walks the owning map rather than the priority list, so each provider is told once even if
    // its key is listed twice.
    for (auto& [key, provider] : adsProvidersMap)
        provider->OnApplicationPaused(paused);
}

// ---- activation

void InHouseCrossPromotionHelper::BuildProviders() {
    if (initialized) return;
    initialized = true;
    // A map that already has entries is kept as it is, and the priority list is then left
    // untouched too.
    if (!adsProvidersMap.empty()) return;
    if (std::find(adsProviders.begin(), adsProviders.end(), ProviderKey) != adsProviders.end())
        adsProvidersMap[ProviderKey] = std::make_unique<InHouseCrossPromotionAndroid>();
    // Keys without a provider are skipped: {"X", "Crosspromotion"} gives a list of one. The list
    // holds plain pointers into the map, so removing a map entry requires removing its pointer
    // here.
    for (const std::string& key : adsProviders)
        if (auto it = adsProvidersMap.find(key); it != adsProvidersMap.end())
            interstitialProviders.push_back(it->second.get());
}

void InHouseCrossPromotionHelper::Initialize() {
    // Must come before the request, because the answer looks for its provider in the list built
    // here.
    BuildProviders();
    // The answer can come after this behaviour is gone: it holds only a weak reference.
    engine::Ref<InHouseCrossPromotionHelper> self(this);
    const bool asked = sdk::requestAdvertisingIdentifierAsync(
        [self](const std::string& id, bool, const std::string&) {
            if (self) self->OnAdvertisingId(id);
        });
    if (!asked) engine::logWarning("[CrossPromotion: ] no advertising identifier on this platform");
}

std::string InHouseCrossPromotionHelper::BuildActivationText() const {
    const engine::ApplicationInfo app = engine::applicationInfo();
    const engine::DeviceInfo device = engine::deviceInfo();
    // The plugin receives the values without names, so their order is the format. Looking up the
    // local address can throw, in which case no text is produced.
    const std::string fields[] = {
        advertisingId,          app.identifier,  app.version,
        app.productName,        GetSecretKey(),  isShowLog ? "True" : "False",
        device.model,           device.name,     engine::deviceTypeName(device.type),
        device.operatingSystem, device.language, IPManager::GetLocalIPAddress(),
    };
    std::string text;
    // An empty field still adds its ";", so the later ones keep their position. After the last
    // field, "L", the text ends in "L;;;".
    for (const std::string& field : fields)
        text += field + ";";
    return text + ";;";
}

void InHouseCrossPromotionHelper::OnAdvertisingId(const std::string& id) {
    // Stored before anything else, as both the activation text and the provider's "SetAdsId" call
    // read it from this member.
    advertisingId = id;
    if (advertisingId.empty()) return;
    std::string activation;
    try {
        activation = BuildActivationText();
    } catch (const std::exception& e) {
        engine::logError(e.what()); // no IPv4 address: nothing is sent to the plugin
        return;
    }
    // The activation text carries the secret key: it is not written.
    engine::logInfo("[CrossPromotion: ] params 2 ");
    if (interstitialProviders.empty()) return;
    interstitialProviders.front()->ActiveZelto(activation);
    for (auto& [key, provider] : adsProvidersMap) {
        // Handlers are attached before the routine starts, so a notification raised during
        // initialisation finds its listener.
        AttachHandlers(*provider);
        startRoutine(provider->Initialize());
    }
}

void InHouseCrossPromotionHelper::AttachHandlers(InHouseCrossPromotionProvider& p) {
    p.OnInitIntertitialAds += [this] { OnInitIntertitialAds(); };
    p.OnInterstitialRequest += [this] { OnInterstitialRequest(); };
    p.OnInterstitialRequestFailed += [this] { OnInterstitialRequestFailed(); };
    p.OnInterstitialRequestSuccess += [this] { OnInterstitialRequestSuccess(); };
    p.OnInterstitialShowSuccess += [this] { OnInterstitialShowSuccess(); };
    p.OnInterstitialClosed += [this] { OnInterstitialClosed(); };
    p.OnInterstitialEnd += [this] { OnInterstitialEnd(); };
    p.OnInterstitialClicked += [this] { OnInterstitialClicked(); };
    p.OnInitRewardAds += [this] { OnInitRewardAds(); };
    p.OnRewardVideoRequest += [this] { OnRewardVideoRequest(); };
    p.OnRewardVideoShowSuccess += [this] { OnRewardVideoShowSuccess(); };
    p.OnRewardVideoClosed += [this] { OnRewardVideoClosed(); };
    p.OnRewardedVideoAdsRequestSuccess += [this] { OnRewardedVideoAdsRequestSuccess(); };
    p.OnRewardedVideoAdEnded += [this] { OnRewardedVideoAdEnded(); };
    p.OnRewardedVideoAdRequestFailed += [this] { OnRewardedVideoAdRequestFailed(); };
    p.OnRewardedVideoAdClicked += [this] { OnRewardedVideoAdClicked(); };
}

// ---- shows

void InHouseCrossPromotionHelper::ShowIntertitialAds(Completion onComplete) {
    // Stored before the show call, so a result that arrives during that call finds its completion.
    // Without a provider nothing is shown and the completion stays pending.
    OnIntertitialClosedEvent = std::move(onComplete);
    if (!interstitialProviders.empty()) interstitialProviders.front()->ShowInterstitial();
}

void InHouseCrossPromotionHelper::ShowRewardVideoAds(Completion onComplete) {
    OnRewardVideoClosedEvent = std::move(onComplete);
    if (!interstitialProviders.empty()) interstitialProviders.front()->ShowRewardVideo();
}

void InHouseCrossPromotionHelper::ShowRewardBannerAds(Completion onComplete) {
    OnBannerClosedEvent = std::move(onComplete);
    if (!interstitialProviders.empty()) interstitialProviders.front()->ShowBanner();
}

// Cleared before it is called, so the callback may start the next show.
void InHouseCrossPromotionHelper::Complete(Completion& pending) {
    // After "videoads_end" the callback gets true and the slot is empty, so a following
    // "videoads_close" stops here.
    if (!pending) return;
    Completion callback = std::exchange(pending, Completion());
    callback(true);
}

void InHouseCrossPromotionHelper::Fail(Completion& pending, const std::string& message) {
    // With no show pending, the error text is dropped without a log line.
    if (!pending) return;
    engine::logError("ad request failed to load: " + message);
    Completion callback = std::exchange(pending, Completion());
    callback(false);
}

// ---- event texts

void InHouseCrossPromotionHelper::LogEvent(const std::string& eventData) {
    using E = InHouseEventCallback;
    // Errors are matched by substring, so a text such as "videoads_error 3" still fails the
    // pending show, and the whole text reaches the log. The other events must match exactly.
    const auto contains = [&](const char* text) {
        return eventData.find(text) != std::string::npos;
    };
    // Every test that matches acts; they do not exclude one another.
    if (eventData == E::videoads_init) OnRewardVideoInitEvent();
    if (eventData == E::videoads_end) Complete(OnRewardVideoClosedEvent);
    if (eventData == E::videoads_close) Complete(OnRewardVideoClosedEvent);
    if (contains(E::videoads_error)) Fail(OnRewardVideoClosedEvent, eventData);
    if (eventData == E::fullads_init) OnIntertitialInitEvent();
    if (eventData == E::fullads_end) Complete(OnIntertitialClosedEvent);
    if (eventData == E::fullads_close) Complete(OnIntertitialClosedEvent);
    if (contains(E::fullads_error)) Fail(OnIntertitialClosedEvent, eventData);
}

// ---- queries

std::string InHouseCrossPromotionHelper::GetSecretKey() const {
    return engine::applicationInfo().platform == engine::RuntimePlatform::IPhonePlayer
               ? iosSecretKey
               : androidSecretKey;
}

InHouseCrossPromotionProvider*
InHouseCrossPromotionHelper::GetAdsProvider(const std::string& name) const {
    // Looks up the map key, not the provider's Name(): "Crosspromotion" finds the Android
    // provider, while its name "CrossPromotion" gives null. find also avoids adding an entry for
    // an unknown name.
    auto it = adsProvidersMap.find(name);
    return it == adsProvidersMap.end() ? nullptr : it->second.get();
}

bool InHouseCrossPromotionHelper::IsAdsProviderInitialized(
    const std::string& adsProviderName) const {
    const InHouseCrossPromotionProvider* p = GetAdsProvider(adsProviderName);
    // Asks the provider for its readiness, which differs from this manager's own initialized flag.
    // An unknown name gives false.
    return p && p->IsInterstitialReady();
}

} // namespace Kestrune::CrossPromotion
