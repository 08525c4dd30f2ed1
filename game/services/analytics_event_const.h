// The shared table of analytics event names: the field, and the name sent.
#pragma once

// Gives callers one constant per event name, so a name is spelled in a single place and a mistyped
// field fails to compile. The members are compile-time pointers to literals, so they need no
// instance and stay valid for the whole run. The names use only lowercase letters and underscores,
// so ValidateFirebaseName leaves them unchanged and the back-ends receive the same text.
struct AnalyticsEventConst {
    static constexpr const char* song_start = "song_start";
    static constexpr const char* song_end = "song_end";
    static constexpr const char* song_result = "song_result";
    static constexpr const char* song_fail = "song_fail";
    static constexpr const char* tutorial = "tutorial";
    static constexpr const char* tutorial_start = "tutorial_start";
    static constexpr const char* tutorial_finish = "tutorial_finish";
    // The one entry whose field and sent name differ: code uses ubutton_clickid, while the
    // back-ends see button_click. Search reports for the literal, and change the literal only if
    // the reported name should change as well.
    static constexpr const char* ubutton_clickid = "button_click";
    static constexpr const char* share = "share";
    static constexpr const char* item_buy = "item_buy";
    static constexpr const char* currency_income = "currency_income";
    static constexpr const char* item_usage = "item_usage";
    static constexpr const char* status_change = "status_change";
    static constexpr const char* level_up = "level_up";
    static constexpr const char* videoads_show = "videoads_show";
    static constexpr const char* videoads_finish = "videoads_finish";
    static constexpr const char* videoads_click = "videoads_click";
    static constexpr const char* fullads_show = "fullads_show";
    static constexpr const char* fullads_finish = "fullads_finish";
    static constexpr const char* fullads_click = "fullads_click";
    static constexpr const char* bannerads_show = "bannerads_show";
    static constexpr const char* bannerads_click = "bannerads_click";
    static constexpr const char* fullads_request = "fullads_request";
    static constexpr const char* fullads_request_finish = "fullads_request_finish";
    static constexpr const char* fullads_request_fail = "fullads_request_fail";
    static constexpr const char* fullads_user_all_show = "fullads_user_all_show";
    static constexpr const char* fullads_enter = "fullads_enter";
    static constexpr const char* fullads_fail_load = "fullads_fail_load";
    static constexpr const char* videoads_enter = "videoads_enter";
    static constexpr const char* videoads_fail_load = "videoads_fail_load";
    static constexpr const char* videoads_end = "videoads_end";
};
