// The Android provider: the plugin's static calls and their log lines.
#include "game/crosspromotion/in_house_cross_promotion_android.h"

#include "engine/log.h"
#include "engine/platform.h"
#include "game/crosspromotion/in_house_cross_promotion_helper.h"
#include "game/crosspromotion/in_house_event_callback.h"

namespace Kestrune::CrossPromotion {

// Forwards the manager's requests to static methods of the Java plugin class. The manager sends
// the activation text first, then runs Initialize, which passes the advertising identifier and key
// and sets the flag behind both readiness queries. The three show operations share one helper that
// opens the class again before its call. LogEvent turns event texts into the notifications that
// the manager listens to.
void InHouseCrossPromotionAndroid::ActiveZelto(const std::string& parmas) {
    // The text carries the secret key: only the fixed line is written.
    engine::logInfo("[CrossPromotion: ] active zelto  ");
    // The call is typed as returning int and the value is dropped. A Java method signature
    // includes its return type, so keep the type in step with the plugin's method.
    sdk::JavaClass(PackageClassName).callStatic<int>("ActiveZelto", {parmas});
}

engine::Routine InHouseCrossPromotionAndroid::Initialize() {
    engine::logInfo("[CrossPromotion: ] Init 0 ");
    // Cleared first, so a repeated initialisation reports not ready until it reaches the end of
    // the plugin calls.
    initialized = false;
    try {
        engine::logInfo("[CrossPromotion: ] Init ");
        javaClass.emplace(PackageClassName);
        InHouseCrossPromotionHelper* manager = InHouseCrossPromotionHelper::Instance();
        // The identifier goes before the key. Both are read from the manager at this moment, so it
        // must have stored the identifier before starting the routine. If this call throws,
        // "InitialAds" is skipped as well.
        javaClass->callStatic("SetAdsId", {manager->GetAdsId()});
        javaClass->callStatic("InitialAds", {manager->GetSecretKey()});
    } catch (...) {
        // The plugin's failures during initialisation are not the game's concern: the provider
        // goes on and reports itself ready.
    }
    OnEnabled();
    // Set before the wait, so the readiness queries already answer true during the last second of
    // the routine. The flag says that the calls were attempted, not that an ad has been loaded.
    initialized = true;
    co_await engine::waitSeconds(1.0);
}

void InHouseCrossPromotionAndroid::Show(const char* logLine, const char* method) {
    engine::logInfo(logLine);
    // emplace replaces the class object held so far, so a show does not depend on Initialize
    // having filled javaClass. No catch surrounds these lines: a failure leaves through the show
    // operation.
    javaClass.emplace(PackageClassName);
    javaClass->callStatic(method);
}

void InHouseCrossPromotionAndroid::ShowInterstitial() {
    Show("[CrossPromotion: ] show intertitial ads ", "ShowIntertitialAds");
}

void InHouseCrossPromotionAndroid::ShowRewardVideo() {
    Show("[CrossPromotion: ] show reward video ads ", "ShowRewardAds");
}

void InHouseCrossPromotionAndroid::ShowBanner() {
    Show("[CrossPromotion: ] show banner ads ", "ShowBannerAds");
}

void InHouseCrossPromotionAndroid::SetCurrentBundleId() {
    // Here the identifier gets a closing ";", so "a.b.c" is sent as "a.b.c;". The name and version
    // calls below send their values unchanged.
    sdk::JavaClass(PackageClassName)
        .callStatic("SetCurrentBundleId", {engine::applicationInfo().identifier + ";"});
}

void InHouseCrossPromotionAndroid::SetCurrentAppName() {
    sdk::JavaClass(PackageClassName)
        .callStatic("SetCurrentAppName", {engine::applicationInfo().productName});
}

void InHouseCrossPromotionAndroid::SetCurrentVersion() {
    sdk::JavaClass(PackageClassName)
        .callStatic("SetCurrentVersion", {engine::applicationInfo().version});
}

void InHouseCrossPromotionAndroid::ActiveLog(bool) {
    SetCurrentBundleId();
}

void InHouseCrossPromotionAndroid::LogEvent(const std::string& eventData) {
    engine::logInfo("[CrossPromotion: ] callback from Android " + eventData);
    // Whole texts are compared, so at most one branch runs, and a text with anything added raises
    // nothing.
    if (eventData == InHouseEventCallback::videoads_end) {
        engine::logInfo("[CrossPromotion: ] zelto OnRewardVideoEnded ");
        OnRewardedVideoAdEnded();
    } else if (eventData == InHouseEventCallback::videoads_close) {
        engine::logInfo("[CrossPromotion: ] zelto OnRewardVideoClosed ");
        OnRewardVideoClosed();
    } else if (eventData == InHouseEventCallback::fullads_end) {
        engine::logInfo("[CrossPromotion: ] zelto OnIntertitialEnd ");
        OnInterstitialEnd();
    } else if (eventData == InHouseEventCallback::fullads_close) {
        engine::logInfo("[CrossPromotion: ] zelto OnIntertitialClosed ");
        OnInterstitialClosed();
    }
}

} // namespace Kestrune::CrossPromotion
