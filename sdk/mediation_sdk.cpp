// The local ad-mediation service: timed fills and placeholders, events delivered by the pump.
#include "sdk/mediation_sdk.h"

#include "sdk/event_log.h"
#include "sdk/values.h"

#include <algorithm>

namespace sdk {
namespace {

// Simulates an ad service on a clock supplied by the caller. Requests are first recorded in the
// event log, then checked against a set of calls told to fail, and only then change state. Ad
// results are queued with a due time, and pump() fires them, so requests return before their
// events arrive. Interstitials, rewarded videos and banners share that queue, while the two
// full-screen kinds also share one record of the placeholder on show.
constexpr const char* kSdk = "mediation";
const MediationError kNoFill{509, "No ads to show"};
const MediationError kNotInitialised{508, "Init not completed"};
const Placement kDefaultPlacement{"DefaultRewardedVideo", "Virtual Item", 1};

constexpr int kVideoEnd = 1; // the end of the playing rewarded video

// Slow counts as filling: it delays the result without changing it.
bool fills(FillMode mode) {
    return mode == FillMode::Fills || mode == FillMode::Slow;
}

} // namespace

const char* adUnitName(AdUnit unit) {
    switch (unit) {
    case AdUnit::Interstitial:
        return "INTERSTITIAL";
    case AdUnit::Banner:
        return "BANNER";
    case AdUnit::RewardedVideo:
        return "REWARDED_VIDEO";
    }
    return "";
}

// On an unknown text the mode is left unchanged.
bool parseFillMode(std::string_view text, FillMode& mode) {
    static const std::pair<std::string_view, FillMode> kModes[] = {
        {"fill", FillMode::Fills},
        {"nofill", FillMode::NoFill},
        {"slow", FillMode::Slow},
        {"fail-init", FillMode::FailInit},
    };
    for (auto [name, m] : kModes)
        if (name == text) {
            mode = m;
            return true;
        }
    return false;
}

const char* fillModeName(FillMode mode) {
    switch (mode) {
    case FillMode::Fills:
        return "fill";
    case FillMode::NoFill:
        return "nofill";
    case FillMode::Slow:
        return "slow";
    case FillMode::FailInit:
        return "fail-init";
    }
    return "";
}

LocalMediationSdk::LocalMediationSdk(EventLog& log, MediationOptions options,
                                     std::function<double()> clock)
    : log_(log), options_(std::move(options)), clock_(std::move(clock)) {}

// Callers record before they check, so a call that is made to fail still appears in the log.
void LocalMediationSdk::record(std::string_view call, std::string args) {
    log_.call(kSdk, call, std::move(args));
}

// Throws before the caller has touched its state, so a failed call leaves nothing half done.
void LocalMediationSdk::check(std::string_view call) const {
    if (failing_.count(call)) throw ServiceError(std::string(call) + " failed");
}

void LocalMediationSdk::setFailingCall(std::string_view call, bool failing) {
    if (failing)
        failing_.emplace(call);
    else if (auto it = failing_.find(call); it != failing_.end())
        failing_.erase(it);
}

// The order number settles ties between equal due times and tells pump() which entries are new.
// The tag lets a group of entries be found and cancelled later.
void LocalMediationSdk::after(double seconds, std::function<void()> fire, int tag) {
    scheduled_.push_back({clock_() + seconds, nextOrder_++, std::move(fire), tag});
}

void LocalMediationSdk::pump() {
    // Only events scheduled before this pump are due now; what they schedule waits for the next.
    const double now = clock_();
    const std::uint64_t limit = nextOrder_;
    // The queue is searched afresh for each event, because a fired callback may add or remove
    // entries. The earliest due goes first, and equal times go in queueing order.
    for (;;) {
        auto next = scheduled_.end();
        for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it)
            if (it->due <= now && it->order < limit &&
                (next == scheduled_.end() || it->due < next->due ||
                 (it->due == next->due && it->order < next->order)))
                next = it;
        if (next == scheduled_.end()) return;
        // The callback is moved out and its entry erased before it runs; otherwise a callback that
        // changes the queue could invalidate the iterator or destroy the function being run.
        std::function<void()> fire = std::move(next->fire);
        scheduled_.erase(next);
        fire();
    }
}

double LocalMediationSdk::loadTime() const {
    return options_.fill == FillMode::Slow ? options_.slowSeconds : options_.loadSeconds;
}

// ---- set-up

void LocalMediationSdk::setClientSideCallbacks(bool enabled) {
    record("setClientSideCallbacks", JsonObject().add("enabled", enabled).str());
    check("setClientSideCallbacks");
}

std::string LocalMediationSdk::advertiserId() {
    record("getAdvertiserId");
    check("getAdvertiserId");
    return options_.advertiserId;
}

void LocalMediationSdk::validateIntegration() {
    record("validateIntegration");
    check("validateIntegration");
}

std::string LocalMediationSdk::pluginVersion() {
    record("pluginVersion");
    check("pluginVersion");
    return options_.pluginVersion;
}

void LocalMediationSdk::setUserId(std::string_view id) {
    record("setUserId", JsonObject().add("user_id", id).str());
    check("setUserId");
    userId_ = id;
}

void LocalMediationSdk::init(std::string_view appKey, std::span<const AdUnit> units) {
    std::vector<std::string> names;
    for (AdUnit u : units)
        names.emplace_back(adUnitName(u));
    // The app key is a secret of the build: only its length is kept.
    record("init", JsonObject()
                       .add("app_key_length", static_cast<std::int64_t>(appKey.size()))
                       .addRaw("units", jsonStringArray(names))
                       .str());
    check("init");
    // This comes after recording but before a unit is marked, so a failed init leaves the set of
    // initialised units as it was.
    if (options_.fill == FillMode::FailInit)
        throw ServiceError("Mediation init failed: the service could not be initialised");
    for (AdUnit u : units) {
        // A unit already initialised is skipped, so repeating init does not queue a second
        // availability event. Only rewarded video loads by itself; the other units wait for a load
        // call.
        if (!units_.insert(u).second) continue;
        if (u == AdUnit::RewardedVideo) makeVideoAvailable(loadTime());
    }
}

// ---- interstitial

void LocalMediationSdk::loadInterstitial() {
    record("loadInterstitial");
    check("loadInterstitial");
    if (!initialized(AdUnit::Interstitial)) {
        // Even an immediate refusal goes through the queue, so the caller gets the event from a
        // pump and not inside its own call.
        after(0, [this] { events().interstitialLoadFailed.emit(kNotInitialised); });
        return;
    }
    if (interstitialLoading_) return; // the pending load answers
    // An ad that is already loaded is announced again without a new load.
    if (interstitialReady_) {
        after(0, [this] { events().interstitialReady.emit(); });
        return;
    }
    interstitialLoading_ = true;
    after(loadTime(), [this] {
        interstitialLoading_ = false;
        // The fill mode is read when the load finishes, while the delay was fixed when it was
        // requested.
        if (fills(options_.fill)) {
            interstitialReady_ = true;
            events().interstitialReady.emit();
        } else {
            events().interstitialLoadFailed.emit(kNoFill);
        }
    });
}

bool LocalMediationSdk::isInterstitialReady() {
    record("isInterstitialReady");
    check("isInterstitialReady");
    return interstitialReady_;
}

void LocalMediationSdk::showInterstitial() {
    record("showInterstitial");
    check("showInterstitial");
    if (!interstitialReady_) {
        after(0, [this] { events().interstitialShowFailed.emit(kNoFill); });
        return;
    }
    // Cleared at the call, before the ad opens, so a second show without a new load reports a
    // failure.
    interstitialReady_ = false;
    after(0, [this] {
        // The opening time is taken when the event fires, and closePlaceholder() measures the ad's
        // length from it.
        shown_ = ShownPlaceholder{AdUnit::Interstitial, clock_(), options_.interstitialSeconds};
        events().interstitialOpened.emit();
        events().interstitialShowSucceeded.emit();
    });
    // When the player closes the ad, no timed close is queued and closePlaceholder() has to end
    // it.
    if (!options_.userCloses) after(options_.interstitialSeconds, [this] { closeInterstitial(); });
}

void LocalMediationSdk::closeInterstitial() {
    shown_.reset();
    events().interstitialClosed.emit();
}

void LocalMediationSdk::clickInterstitial() {
    events().interstitialClicked.emit();
}

// ---- rewarded video

void LocalMediationSdk::makeVideoAvailable(double delay) {
    after(delay, [this] {
        // Availability is decided when the delay has passed, and the event is sent even when the
        // answer is false.
        videoAvailable_ = videoFills();
        events().rewardedVideoAvailabilityChanged.emit(videoAvailable_);
    });
}

bool LocalMediationSdk::videoFills() const {
    return fills(options_.fill) && options_.videosFill;
}

bool LocalMediationSdk::isRewardedVideoAvailable() {
    record("isRewardedVideoAvailable");
    check("isRewardedVideoAvailable");
    // The fill options are consulted again here, so switching them to no fill hides a video that
    // had already been announced.
    return videoAvailable_ && !videoShowing_ && videoFills();
}

void LocalMediationSdk::showRewardedVideo() {
    record("showRewardedVideo");
    check("showRewardedVideo");
    if (!(videoAvailable_ && !videoShowing_ && videoFills())) {
        after(0, [this] { events().rewardedVideoShowFailed.emit(kNoFill); });
        return;
    }
    // Both flags change at once, so a second show before the next pump is refused.
    videoShowing_ = true;
    videoAvailable_ = false;
    // Slow mode also delays the opening. With a slow time of 5, a video of 10 and a load time of 2
    // seconds, the video opens at 5, ends at 15 and the next becomes available at 17.
    const double open = options_.fill == FillMode::Slow ? options_.slowSeconds : 0.0;
    after(open, [this] {
        shown_ = ShownPlaceholder{AdUnit::RewardedVideo, clock_(), options_.videoSeconds};
        events().rewardedVideoOpened.emit();
        events().rewardedVideoAvailabilityChanged.emit(false);
        events().rewardedVideoStarted.emit();
    });
    if (options_.userCloses) return; // the player's close ends it (closePlaceholder)
    // The tag lets closeRewardedVideo() cancel this end, and the reward with it.
    after(
        open + options_.videoSeconds, [this] { endRewardedVideo(); }, kVideoEnd);
    makeVideoAvailable(open + options_.videoSeconds + options_.loadSeconds);
}

void LocalMediationSdk::endRewardedVideo() {
    // State is cleared before the events go out, so handlers already see the video as finished.
    // The reward is sent between the ended and closed events.
    videoShowing_ = false;
    shown_.reset();
    events().rewardedVideoEnded.emit();
    events().rewardedVideoRewarded.emit(kDefaultPlacement);
    events().rewardedVideoClosed.emit();
}

void LocalMediationSdk::closeRewardedVideo() {
    if (!videoShowing_) return;
    // An early close removes the queued end, so no reward or ended event follows and only the
    // closed event is sent.
    std::erase_if(scheduled_, [](const Scheduled& s) { return s.tag == kVideoEnd; });
    videoShowing_ = false;
    shown_.reset();
    // With timed closing, the next availability was already queued by the show call, so queueing
    // it here as well would announce it twice.
    if (options_.userCloses) makeVideoAvailable(options_.loadSeconds);
    events().rewardedVideoClosed.emit();
}

bool LocalMediationSdk::closePlaceholder() {
    if (!shown_) return false;
    // The placeholder can finish from the exact moment its length has passed: opened at 100 with a
    // length of 30, it is up at 130.
    const bool timeUp = clock_() >= shown_->opened + shown_->length;
    if (shown_->unit == AdUnit::Interstitial) {
        // An interstitial cannot be closed early. False tells the caller that the placeholder
        // stays up.
        if (!timeUp) return false;
        closeInterstitial();
        return true;
    }
    // A video may be closed before its time, at the cost of the reward; once the time is up,
    // closing takes the rewarded path below.
    if (!timeUp) {
        closeRewardedVideo();
        return true;
    }
    endRewardedVideo();
    if (options_.userCloses) makeVideoAvailable(options_.loadSeconds);
    return true;
}

void LocalMediationSdk::clickRewardedVideo() {
    events().rewardedVideoClicked.emit(kDefaultPlacement);
}

// ---- banner

void LocalMediationSdk::loadBanner(int width, int height, BannerPosition position,
                                   std::string_view placementName) {
    JsonObject args;
    args.add("width", width).add("height", height);
    args.add("position", position == BannerPosition::Top ? "TOP" : "BOTTOM");
    // The placement key is left out of the record when no name was given.
    if (!placementName.empty()) args.add("placement", placementName);
    record("loadBanner", args.str());
    check("loadBanner");
    if (!initialized(AdUnit::Banner)) {
        after(0, [this] { events().bannerLoadFailed.emit(kNotInitialised); });
        return;
    }
    // The banner becomes visible when its load succeeds; there is no separate show call as there
    // is for the other two kinds.
    after(loadTime(), [this] {
        if (fills(options_.fill)) {
            bannerVisible_ = true;
            events().bannerLoaded.emit();
        } else {
            events().bannerLoadFailed.emit(kNoFill);
        }
    });
}

void LocalMediationSdk::hideBanner() {
    record("hideBanner");
    check("hideBanner");
    bannerVisible_ = false;
}

void LocalMediationSdk::destroyBanner() {
    record("destroyBanner");
    check("destroyBanner");
    bannerVisible_ = false;
}

void LocalMediationSdk::clickBanner() {
    events().bannerClicked.emit();
}

void LocalMediationSdk::onApplicationPause(bool paused) {
    record("onApplicationPause", JsonObject().add("paused", paused).str());
    check("onApplicationPause");
    // The flag is stored only after the check, so a call made to fail keeps the previous value.
    // Queued events go on following the clock, because pump() does not look at it.
    paused_ = paused;
}

} // namespace sdk
