// Audio offset calibration: a click track plays, the player taps along, and the offset that puts
// the music clock where the player hears the clicks is the current offset minus the median of
// (tap time - click time). Taps are times on the calibration player's music clock, which carries
// the current offset.
//
// Each tap is matched to its nearest click, so a missed or an extra tap costs one pair and the
// others keep theirs. Offsets up to 600 ms exceed half the click interval, so "nearest" is taken
// after the whole-click part of the delay is known: the taps' common phase on the click grid
// (their circular mean, which stray taps barely move) gives the delay up to whole intervals, and
// of the delays with that phase the one that matches the most clicks of the track wins (the
// smallest delay where two match as many). Each click keeps the one tap nearest the delay.
//
// The result is refused, with a message, when fewer than kMinTaps taps were made, when fewer than
// kMinPairs clicks were matched, when the spread of the pairs (interquartile range of
// tap - click) exceeds kMaxSpread, or when the offset would lie outside +-600 ms.
#pragma once

#include <string>
#include <vector>

class OffsetCalibration {
public:
    static constexpr int kClicks = 20;       // clicks in the track
    static constexpr double kInterval = 0.5; // seconds between clicks (120 per minute)
    static constexpr double kLead = 1.0;     // seconds before the first click
    static constexpr int kMinTaps = 14;
    static constexpr int kMinPairs = 14;
    static constexpr int kMaxTaps = 3 * kClicks; // taps beyond these are not counted
    static constexpr double kMaxSpread = 0.040;  // seconds of interquartile range
    static constexpr int kMaxOffsetMs = 600;
    // The track goes on this long after its last click, for the tap of a late-hearing device.
    static constexpr double kTail = kMaxOffsetMs / 1000.0 + 0.2;

    struct Result {
        bool ok = false;
        int offsetMs = 0;    // the new offset, when ok
        int pairs = 0;       // clicks matched with a tap
        double medianMs = 0; // median of tap - click
        double spreadMs = 0; // interquartile range of tap - click
        std::string message; // what the panel shows
    };

    // Click time of click k, seconds into the track.
    static double ClickTime(int k) { return kLead + kInterval * k; }

    void Start() { taps_.clear(); }
    // A tap at `musicTime` seconds on the calibration player's clock.
    void Tap(double musicTime);
    int taps() const { return static_cast<int>(taps_.size()); }
    // The outcome for an offset of `currentOffsetMs` in force while the taps were made.
    Result Finish(int currentOffsetMs) const;
    // tap - click of each matched click, in click order.
    std::vector<double> Pairs() const;

private:
    std::vector<double> taps_; // music times
};
