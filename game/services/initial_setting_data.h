// The build settings record, read once at launch from the JSON text authored as
// "BuildGame/BuildSetting.json". Texts are JSON strings, switches JSON true or false; a missing
// key keeps the default below and keys that name no field are ignored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrune::Utils {

struct InitialSettingData {
    // build tool
    std::string android_product_name;
    std::string android_company_name;
    std::string android_bundle_id;
    std::string android_build_version;
    std::string android_scripting_define_symbol; // symbols separated by ";"
    std::string android_path_export_folder;
    std::string android_path_android_sdk;
    std::string android_project_android_name = "BuildGame";
    std::string android_script_pc = "build_win.bat";
    std::string android_script_mac = "build_mac.bash";
    // ad set-up
    bool is_banner_active = true;             // whether banner ads are set up
    bool is_intertitial_reward_active = true; // selects how rewarded video is set up
    // build tool
    std::string android_name_apk;
    std::string ios_product_name;
    std::string ios_company_name;
    std::string ios_bundle_id;
    std::string ios_build_version = "1.0.0";
    std::string ios_scripting_define_symbol; // symbols separated by ";"
    std::string ios_team_developer_id;
    // service keys: secrets of the build, never written to a log
    std::string ironsrc_android_key;        // the ad-mediation application key
    std::string ironsrc_ios_key;            // not read by the Android game
    std::string appsflyer_dev_key;          // the attribution developer key
    std::string appsflyer_ios_itune_app_id; // not read by the Android game
    // switches
    bool enable_appsflyer = true;     // not read by the game: attribution starts regardless
    bool enable_log_analytics = true; // the global log switch and the start-up log lines
    bool enable_gm_tool = false;      // shows the developer console

    // Parses the settings text. Invalid JSON, a value of the wrong type or a text that is not an
    // object raise std::runtime_error with the reason; "null" or an empty text yield no record.
    static std::optional<InitialSettingData> FromJson(std::string_view text);
};

// The shipped settings file, "BuildGame/BuildSetting.json" in the game's assets folder.
std::filesystem::path DefaultBuildSettingPath();
// The text of a settings file, or none when it cannot be read.
std::optional<std::string> ReadSettingText(const std::filesystem::path& file);

} // namespace Kestrune::Utils
