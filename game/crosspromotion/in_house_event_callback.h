// The event texts exchanged with the in-house ads plugin; each constant's text is its own name.
// These texts travel only between the plugin and the cross-promotion manager (some equal analytics
// event names of the ad orchestrator; they are unrelated).
#pragma once

namespace Kestrune::CrossPromotion {

struct InHouseEventCallback {
    // plugin state
    static constexpr const char* Cpro_init_fail = "Cpro_init_fail";
    static constexpr const char* Cpro_loaded = "Cpro_loaded";
    static constexpr const char* Cpro_error = "Cpro_error";
    static constexpr const char* Cpro_Request = "Cpro_Request";
    // full-screen ad
    static constexpr const char* fullads_init = "fullads_init";
    static constexpr const char* fullads_show = "fullads_show";
    static constexpr const char* fullads_click = "fullads_click";
    static constexpr const char* fullads_close = "fullads_close";
    static constexpr const char* fullads_end = "fullads_end";
    static constexpr const char* fullads_error = "fullads_error";
    // rewarded ad
    static constexpr const char* videoads_init = "videoads_init";
    static constexpr const char* videoads_show = "videoads_show";
    static constexpr const char* videoads_click = "videoads_click";
    static constexpr const char* videoads_close = "videoads_close";
    static constexpr const char* videoads_end = "videoads_end";
    static constexpr const char* videoads_error = "videoads_error";
    // banner ad
    static constexpr const char* bannerads_show = "bannerads_show";
    static constexpr const char* bannerads_click = "bannerads_click";
    static constexpr const char* bannerads_close = "bannerads_close";
};

} // namespace Kestrune::CrossPromotion
