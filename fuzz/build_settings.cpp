// Fuzzes the build settings record reader. Every input must give a record, no record (null or
// empty), or the reader's runtime_error; a record must survive being read again from its own
// fields' JSON. Anything else escaping or a crash is a finding.
//
// Seeds: the shipped settings. With the fuzz preset built:
//   mkdir -p corpus-bs && build-fuzz/fuzz_build_settings -max_total_time=600 corpus-bs BuildGame
#include "engine/log.h"
#include "game/services/initial_setting_data.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Kestrune::Utils::InitialSettingData;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<InitialSettingData> record;
    try {
        record = InitialSettingData::FromJson(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (!record) return 0;
    // The switches and a few texts written back as a record read to the same values.
    nlohmann::json back = {{"is_banner_active", record->is_banner_active},
                           {"enable_log_analytics", record->enable_log_analytics},
                           {"enable_gm_tool", record->enable_gm_tool},
                           {"ironsrc_android_key", record->ironsrc_android_key},
                           {"android_bundle_id", record->android_bundle_id}};
    const auto again = InitialSettingData::FromJson(back.dump());
    check(again.has_value());
    check(again->is_banner_active == record->is_banner_active);
    check(again->enable_log_analytics == record->enable_log_analytics);
    check(again->enable_gm_tool == record->enable_gm_tool);
    check(again->ironsrc_android_key == record->ironsrc_android_key);
    check(again->android_bundle_id == record->android_bundle_id);
    return 0;
}
