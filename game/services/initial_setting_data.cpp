// Reading the build settings record from its JSON text.
#include "game/services/initial_setting_data.h"

#include "engine/assets_folder.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Kestrune::Utils {
namespace {

using Data = InitialSettingData;

// Every field of the record under the key of the same name.
const std::pair<const char*, std::string Data::*> kTexts[] = {
    {"android_product_name", &Data::android_product_name},
    {"android_company_name", &Data::android_company_name},
    {"android_bundle_id", &Data::android_bundle_id},
    {"android_build_version", &Data::android_build_version},
    {"android_scripting_define_symbol", &Data::android_scripting_define_symbol},
    {"android_path_export_folder", &Data::android_path_export_folder},
    {"android_path_android_sdk", &Data::android_path_android_sdk},
    {"android_project_android_name", &Data::android_project_android_name},
    {"android_script_pc", &Data::android_script_pc},
    {"android_script_mac", &Data::android_script_mac},
    {"android_name_apk", &Data::android_name_apk},
    {"ios_product_name", &Data::ios_product_name},
    {"ios_company_name", &Data::ios_company_name},
    {"ios_bundle_id", &Data::ios_bundle_id},
    {"ios_build_version", &Data::ios_build_version},
    {"ios_scripting_define_symbol", &Data::ios_scripting_define_symbol},
    {"ios_team_developer_id", &Data::ios_team_developer_id},
    {"ironsrc_android_key", &Data::ironsrc_android_key},
    {"ironsrc_ios_key", &Data::ironsrc_ios_key},
    {"appsflyer_dev_key", &Data::appsflyer_dev_key},
    {"appsflyer_ios_itune_app_id", &Data::appsflyer_ios_itune_app_id},
};
// Texts and switches need separate tables because a pointer to member carries its field's type,
// and that type selects the `read` overload below. A new field of the record is filled only once
// it has a row in one of the two.
const std::pair<const char*, bool Data::*> kSwitches[] = {
    {"is_banner_active", &Data::is_banner_active},
    {"is_intertitial_reward_active", &Data::is_intertitial_reward_active},
    {"enable_appsflyer", &Data::enable_appsflyer},
    {"enable_log_analytics", &Data::enable_log_analytics},
    {"enable_gm_tool", &Data::enable_gm_tool},
};

// The field is assigned only after the type check. The error names the key but leaves out the
// value, which may be one of the service keys.
void read(const nlohmann::json& j, const char* key, std::string& field) {
    auto it = j.find(key);
    if (it == j.end()) return;
    // An explicit null is not a string either, so `"ios_bundle_id": null` raises instead of
    // keeping the default.
    if (!it->is_string())
        throw std::runtime_error(std::string("setting \"") + key + "\" must be a text");
    field = it->get<std::string>();
}

void read(const nlohmann::json& j, const char* key, bool& field) {
    auto it = j.find(key);
    if (it == j.end()) return;
    // Nothing is converted: 1, 0 and "true" are all rejected.
    if (!it->is_boolean())
        throw std::runtime_error(std::string("setting \"") + key + "\" must be true or false");
    field = it->get<bool>();
}

} // namespace

std::optional<InitialSettingData> InitialSettingData::FromJson(std::string_view text) {
    // Blank text has to be caught before the parser, which would report it as a syntax error. An
    // empty view also gives npos here.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // A syntax error, or a number too large for any type (out_of_range): the text's fault.
        throw std::runtime_error(e.what());
    }
    // This test must come before the object test, which would raise for null.
    if (j.is_null()) return std::nullopt;
    // `find` on an array or a number finds nothing, so without this check a text such as `[]`
    // would pass as a record of pure defaults.
    if (!j.is_object()) throw std::runtime_error("JSON must represent an object type.");

    InitialSettingData d;
    // With several wrong values, the error names the first in table order, texts before switches.
    for (auto [key, field] : kTexts)
        read(j, key, d.*field);
    for (auto [key, field] : kSwitches)
        read(j, key, d.*field);
    return d;
}

std::filesystem::path DefaultBuildSettingPath() {
    return engine::assetsPath() / "BuildGame" / "BuildSetting.json";
}

// An empty file that opens gives an empty text, not none; FromJson then turns it into no record.
std::optional<std::string> ReadSettingText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

} // namespace Kestrune::Utils
