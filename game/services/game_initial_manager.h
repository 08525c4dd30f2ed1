// GameInitialManager: the start-up behaviour of the loading scene. It reads the build settings,
// makes sure the main-thread dispatcher exists, starts the analytics manager, and 0.1 s later
// switches the log, shows or hides the developer console and starts advertising and
// attribution. It also sets the remote-configuration defaults once the service is ready and
// logs the fetched values. Frame thread.
#pragma once

#include "game/services/initial_setting_data.h"
#include "game/utils/callback.h"
#include "game/utils/singleton_mono.h"

#include <optional>
#include <string>
#include <string_view>

class GameInitialManager : public Kestrune::Utils::SingletonMono<GameInitialManager> {
public:
    // Set in the scene; both may be missing.
    std::optional<std::string> settingJson;    // the text of "BuildGame/BuildSetting.json"
    engine::Ref<engine::GameObject> gmCommand; // the developer console's scene object

    // The live start-up behaviour, or none; never creates one (a new one would run start-up
    // again).
    static GameInitialManager* Find();

    // The parsed record, or none (missing or unreadable settings).
    const Kestrune::Utils::InitialSettingData* InitSettingData() const {
        return initSettingData ? &*initSettingData : nullptr;
    }
    // enable_log_analytics of the record; true without one.
    bool IsCanShowLog() const { return !initSettingData || initSettingData->enable_log_analytics; }
    bool ErrorConfig() const { return errorConfig; }

    // Activates or deactivates the console object when it is set.
    void ShowGM(bool isShow);
    // While IsCanShowLog: the warning "GameInitialManager->" + log, straight to the platform log.
    void ShowLog(std::string_view log);

    // Handlers of the analytics manager's notifications.
    void CheckFirebaseDependencyFinish(bool result);
    void SetDefaultValueForRemoteConfig();
    void OnRemoteConfigFetchComplete(bool result);

protected:
    void onEnable() override;
    void onDisable() override;
    void start() override;

private:
    void ReadSettings();
    engine::Routine InitialServiceAfterDelay();
    void InitialService();

    std::optional<Kestrune::Utils::InitialSettingData> initSettingData;
    bool errorConfig = false;
    Kestrune::Utils::Callback<bool> onDependencyFinish_{
        [this](bool result) { CheckFirebaseDependencyFinish(result); }};
    Kestrune::Utils::Callback<bool> onFetchComplete_{
        [this](bool result) { OnRemoteConfigFetchComplete(result); }};
};
