// The ad-mediation service: interstitials, rewarded videos and banners, initialised per ad unit,
// with client-side events. Every call and every event belongs to the frame thread.
//
// The local service stands for a real network: loads take time and then fill or fail, a shown
// interstitial or rewarded placeholder closes by itself after a short time, and its events are
// delivered by `pump()`, which the service host runs once per frame. How it fills is chosen by
// FillMode and can change while it runs. Every call is recorded in the event log's `calls`
// (sdk "mediation"); the app key only as its length.
#pragma once

#include "sdk/service_error.h"
#include "sdk/signal.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sdk {

class EventLog;

enum class AdUnit { Interstitial, Banner, RewardedVideo };
const char* adUnitName(AdUnit unit); // "INTERSTITIAL", "BANNER", "REWARDED_VIDEO"

enum class BannerPosition { Top, Bottom };

struct MediationError {
    int code = 0;
    std::string description;
};

struct Placement {
    std::string placementName;
    std::string rewardName;
    int rewardAmount = 0;
};

// The events the service raises, by ad unit.
struct MediationEvents {
    // interstitial
    Signal<> interstitialReady;
    Signal<const MediationError&> interstitialLoadFailed;
    Signal<> interstitialShowSucceeded;
    Signal<const MediationError&> interstitialShowFailed;
    Signal<> interstitialClicked;
    Signal<> interstitialOpened;
    Signal<> interstitialClosed;
    Signal<> interstitialRewarded;
    // rewarded video
    Signal<> rewardedVideoOpened;
    Signal<> rewardedVideoClosed;
    Signal<bool> rewardedVideoAvailabilityChanged;
    Signal<> rewardedVideoStarted;
    Signal<> rewardedVideoEnded;
    Signal<const Placement&> rewardedVideoRewarded;
    Signal<const MediationError&> rewardedVideoShowFailed;
    Signal<const Placement&> rewardedVideoClicked;
    // banner
    Signal<> bannerLoaded;
    Signal<const MediationError&> bannerLoadFailed;
    Signal<> bannerClicked;
    Signal<> bannerLeftApplication;
    Signal<> bannerScreenDismissed;
    Signal<> bannerScreenPresented;
};

class MediationSdk {
public:
    virtual ~MediationSdk() = default;

    virtual void setClientSideCallbacks(bool enabled) = 0;
    virtual std::string advertiserId() = 0;
    virtual void validateIntegration() = 0;
    virtual std::string pluginVersion() = 0;
    virtual void setUserId(std::string_view id) = 0;
    virtual void init(std::string_view appKey, std::span<const AdUnit> units) = 0;

    virtual void loadInterstitial() = 0;
    virtual bool isInterstitialReady() = 0;
    virtual void showInterstitial() = 0;

    virtual bool isRewardedVideoAvailable() = 0;
    virtual void showRewardedVideo() = 0;

    // An empty placement name is the default placement.
    virtual void loadBanner(int width, int height, BannerPosition position,
                            std::string_view placementName) = 0;
    virtual void hideBanner() = 0;
    virtual void destroyBanner() = 0;

    virtual void onApplicationPause(bool paused) = 0;

    MediationEvents& events() { return events_; }

private:
    MediationEvents events_;
};

// How the local service answers.
enum class FillMode {
    Fills,    // every load fills; videos open at once
    NoFill,   // no load ever fills; no video is available
    Slow,     // loads fill and videos open, but only after slowSeconds
    FailInit, // init() raises an error; nothing ever loads
};
// "fill", "nofill", "slow", "fail-init"; false when the text names none of them.
bool parseFillMode(std::string_view text, FillMode& mode);
const char* fillModeName(FillMode mode);

struct MediationOptions {
    FillMode fill = FillMode::Fills;
    double slowSeconds = 5;         // Slow: time a load or the opening of a video takes
    double loadSeconds = 0.5;       // time a load takes otherwise
    double interstitialSeconds = 1; // a shown interstitial closes by itself after this
    double videoSeconds = 2;        // a rewarded placeholder plays this long, then rewards
    // False (headless): a shown placeholder closes by itself once its time is up. True (a
    // window): it stays until the player closes it (closePlaceholder), as a real ad does.
    bool userCloses = false;
    bool videosFill = true; // false: no rewarded video ever fills (interstitials still do)
    std::string advertiserId = "00000000-0000-4000-8000-00000000ad01";
    std::string pluginVersion = "7.2.1-local";
};

// The placeholder the local service has on screen: which ad, when it opened (the service's
// clock) and how long it plays before it may close.
struct ShownPlaceholder {
    AdUnit unit = AdUnit::Interstitial;
    double opened = 0;
    double length = 0;
};

class LocalMediationSdk final : public MediationSdk {
public:
    // `clock` gives the current real time in seconds (the host passes the runtime's clock).
    LocalMediationSdk(EventLog& log, MediationOptions options, std::function<double()> clock);

    void setClientSideCallbacks(bool enabled) override;
    std::string advertiserId() override;
    void validateIntegration() override;
    std::string pluginVersion() override;
    void setUserId(std::string_view id) override;
    void init(std::string_view appKey, std::span<const AdUnit> units) override;
    void loadInterstitial() override;
    bool isInterstitialReady() override;
    void showInterstitial() override;
    bool isRewardedVideoAvailable() override;
    void showRewardedVideo() override;
    void loadBanner(int width, int height, BannerPosition position,
                    std::string_view placementName) override;
    void hideBanner() override;
    void destroyBanner() override;
    void onApplicationPause(bool paused) override;

    // Delivers every event that is due; the host calls it once per frame.
    void pump();

    // ---- control of the stand-in (tests, command line)
    void setFillMode(FillMode mode) { options_.fill = mode; }
    FillMode fillMode() const { return options_.fill; }
    MediationOptions& options() { return options_; }
    // While set, the named call ("showInterstitial", "loadBanner", ...) raises ServiceError.
    void setFailingCall(std::string_view call, bool failing);
    // Raises the named events as a user's action would (a click, a banner leaving the app).
    void clickInterstitial();
    void clickRewardedVideo();
    void clickBanner();
    // The user closes the rewarded video that is playing, before its reward.
    void closeRewardedVideo();
    // The placeholder on screen (opened and not yet closed), if any, and the service's clock.
    const std::optional<ShownPlaceholder>& shownPlaceholder() const { return shown_; }
    double now() const { return clock_(); }
    // The player closes the placeholder on screen. Once its time is up this delivers what its
    // end delivers by itself otherwise (an interstitial's close; a video's end, reward and
    // close); a rewarded video closed earlier ends without its reward, an interstitial stays.
    // False when nothing was closed.
    bool closePlaceholder();
    size_t pendingEvents() const { return scheduled_.size(); }
    bool initialized(AdUnit unit) const { return units_.count(unit) != 0; }
    bool bannerVisible() const { return bannerVisible_; }
    bool paused() const { return paused_; }
    std::string userId() const { return userId_; }

private:
    struct Scheduled {
        double due;
        std::uint64_t order;
        std::function<void()> fire;
        int tag; // what the event belongs to, so it can be cancelled
    };
    void record(std::string_view call, std::string args = {});
    void check(std::string_view call) const; // raises for a failing call
    void after(double seconds, std::function<void()> fire, int tag = 0);
    double loadTime() const;
    void makeVideoAvailable(double delay);
    void closeInterstitial();
    void endRewardedVideo();
    bool videoFills() const;

    EventLog& log_;
    MediationOptions options_;
    std::function<double()> clock_;
    std::set<std::string, std::less<>> failing_;
    std::set<AdUnit> units_;
    std::vector<Scheduled> scheduled_;
    std::uint64_t nextOrder_ = 0;
    std::string userId_;
    bool interstitialLoading_ = false;
    bool interstitialReady_ = false;
    bool videoAvailable_ = false;
    bool videoShowing_ = false;
    bool bannerVisible_ = false;
    bool paused_ = false;
    std::optional<ShownPlaceholder> shown_;
};

} // namespace sdk
