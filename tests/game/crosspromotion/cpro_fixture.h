// A runtime with the local in-house ads plugin, the advertising-identifier service and an event
// log in a temporary folder; fixed application and device facts, and a resolver that answers
// with a fixed address, so the activation text is known in advance.
#pragma once

#include "engine/platform.h"
#include "engine/scene_fixture.h"
#include "engine/services_test_util.h"
#include "game/crosspromotion/in_house_cross_promotion_helper.h"
#include "game/crosspromotion/ip_manager.h"
#include "game/utils/game_state.h"
#include "sdk/advertising_id.h"
#include "sdk/event_log.h"
#include "sdk/event_log_rows.h"
#include "sdk/inhouse_ads_plugin.h"
#include "sdk/native_messages.h"

#include <netinet/in.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cprotest {

using Kestrune::CrossPromotion::InHouseCrossPromotionHelper;
using Kestrune::CrossPromotion::IPManager;

inline constexpr const char* kAndroidKey = "S3cr3t-Android-Key";
inline constexpr const char* kIosKey = "S3cr3t-iOS-Key";
inline constexpr const char* kPluginClass = sdk::InHouseAdsPlugin::kClassName;

struct CproFixture : enginetest::SceneFixture {
    LiveGameState game; // the resolver of the tests' network; its end restores the system one
    testutil::TempDir dir;
    sdk::EventLog events{dir.path()};
    std::optional<sdk::InHouseAdsPlugin> plugin;
    sdk::AdvertisingIdService adId{rt, {dir.path(), false}};
    testutil::LogCapture log;
    testutil::ErrorLines errors; // a test that expects error lines takes them
    engine::ApplicationInfo savedApp = engine::applicationInfo();
    engine::DeviceInfo savedDevice = engine::deviceInfo();

    explicit CproFixture(sdk::InHouseAdsScript script = sdk::InHouseAdsScript::fills()) {
        sdk::NativeMessages::clear();
        engine::ApplicationInfo app;
        app.identifier = "com.kestrune.pitchrun";
        app.version = "1.4.2";
        app.productName = "PitchRun";
        app.platform = engine::RuntimePlatform::Android;
        engine::setApplicationInfo(app);
        engine::DeviceInfo device;
        device.model = "Pixel Test";
        device.name = "test-phone";
        device.type = engine::DeviceType::Handheld;
        device.operatingSystem = "Android OS 13 / API-33";
        device.language = "English";
        engine::setDeviceInfo(device);
        Kestrune::CrossPromotion::IPManager::SetResolver([](const std::string&) {
            return std::vector<IPManager::Address>{{AF_INET6, "fe80::1"}, {AF_INET, "10.1.2.3"}};
        });
        sdk::InHouseAdsOptions options;
        options.script = std::move(script);
        plugin.emplace(rt, events, options);
    }
    ~CproFixture() override {
        engine::setApplicationInfo(savedApp);
        engine::setDeviceInfo(savedDevice);
        sdk::NativeMessages::clear();
    }

    InHouseCrossPromotionHelper& manager() {
        auto* m = InHouseCrossPromotionHelper::Instance();
        m->androidSecretKey = kAndroidKey;
        m->iosSecretKey = kIosKey;
        return *m;
    }

    // The plugin's recorded calls, in order.
    std::vector<testutil::CallRow> calls() {
        events.flush();
        return testutil::EventLogRows(dir / sdk::EventLog::kFileName).calls(kPluginClass);
    }
    std::vector<std::string> callNames() {
        std::vector<std::string> out;
        for (const auto& c : calls())
            out.push_back(c.call);
        return out;
    }
    std::string storedText() {
        events.flush();
        return testutil::EventLogRows(dir / sdk::EventLog::kFileName).allText();
    }

    // Steps frames until `done` holds, at most `limit` frames; false if it never did.
    template <class F> bool framesUntil(F done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            rt.step(kFrame);
        }
        return done();
    }
};

// Records the calls of a completion callback.
struct Completions {
    std::vector<bool> results;
    InHouseCrossPromotionHelper::Completion callback() {
        return InHouseCrossPromotionHelper::Completion([this](bool ok) { results.push_back(ok); });
    }
};

} // namespace cprotest
