// Audio offset calibration: a click track plays, the player taps along, and the offset that puts
// the music clock where the player hears the clicks is the current offset minus the median of
// (tap time - click time). Taps are times on the calibration player's music clock, which carries
// the current offset. The j-th tap answers the j-th click: offsets up to 600 ms exceed half the
// click interval, so the nearest click would often be the wrong one; a missed or doubled tap
// shifts the pairs, which the spread check then refuses.
//
// The result is refused, with a message, when there are fewer than kMinTaps taps, when their
// spread (interquartile range of tap - click) exceeds kMaxSpread, or when the offset would lie
// outside +-600 ms.
#pragma once

#include <string>
#include <vector>

class OffsetCalibration {
public:
    static constexpr int kClicks = 32;       // clicks in the track
    static constexpr double kInterval = 0.5; // seconds between clicks (120 per minute)
    static constexpr double kLead = 1.0;     // seconds before the first click
    static constexpr int kMinTaps = 20;
    static constexpr double kMaxSpread = 0.040; // seconds of interquartile range
    static constexpr int kMaxOffsetMs = 600;

    struct Result {
        bool ok = false;
        int offsetMs = 0;    // the new offset, when ok
        double medianMs = 0; // median of tap - click
        double spreadMs = 0; // interquartile range of tap - click
        std::string message; // what the panel shows
    };

    // Click time of click k, seconds into the track.
    static double ClickTime(int k) { return kLead + kInterval * k; }

    void Start() { taps_.clear(); }
    // A tap at `musicTime` seconds on the calibration player's clock; taps after the kClicks-th
    // are not counted.
    void Tap(double musicTime);
    int taps() const { return static_cast<int>(taps_.size()); }
    // The outcome for an offset of `currentOffsetMs` in force while the taps were made.
    Result Finish(int currentOffsetMs) const;

private:
    std::vector<double> taps_; // tap - its click, seconds
};
