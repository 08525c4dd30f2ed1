// The music clock's interpolation: a smooth, never-decreasing playback time from a device
// position that moves in chunks and drifts against the monotonic clock.
//
// Each frame the player hands in the heard position the device implies now (its consumed
// position, extrapolated from when the device reported it, minus the output latency plus the
// calibrated offset) and the monotonic time. The clock
//   - extrapolates its own value with the monotonic clock, at the device's rate as measured over
//     the last half second to second (a device runs up to several per cent off the monotonic
//     clock);
//   - pulls that towards the device's value, removing the error with a time constant of kPullTau;
//     the pull shapes the clock's path between updates too (what at() hands out), so a clock
//     ahead of the device slows down instead of being held where it had already been read;
//     once there are kRateWindow seconds of device values, towards a straight line fitted through
//     the last half second to second of them instead, which averages out the jitter of the
//     device's reports (a callback that runs a few milliseconds late) and measures the device's
//     rate;
//   - snaps to the device's value when the error exceeds kSnap (a seek the device made, a stall
//     that ended), forwards only: when the device is behind by more than kSnap the clock holds
//     until the device catches up, because the reported time never runs backwards.
// An error below kExact is rounding: the device's value is taken as it is, so an exact device
// gives exactly its own time.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class MusicClock {
public:
    // Error removed per second of smoothing: e^(-t / kPullTau) of an error is left after t.
    // 0.05 s removes 28 % of the error per 60 Hz frame: a 5 ms error is below 0.5 ms within
    // 0.12 s. What it pulls towards is already smoothed by the line (below), so a short time
    // constant follows a device whose rate wanders (SDL's dummy and disk drivers under load)
    // without passing on the jitter of single reports; 0.1 s lagged such a device by 3-5 ms.
    static constexpr double kPullTau = 0.05;
    // Larger errors than this are not smoothed but taken at once (forwards) or waited out.
    static constexpr double kSnap = 0.05;
    // How long a device position is extrapolated without a new report before the clock stops:
    // four 23 ms periods; a device that stopped reporting (a stall, a stopped stream) holds the
    // clock instead of letting it run away from the sound.
    static constexpr double kMaxExtrapolation = 0.1;
    static constexpr double kExact = 1e-9;
    // The line is fitted through the device values of the last kRateWindow to 2 * kRateWindow
    // seconds (none until there are that many: rate 1, the raw value), its slope believed only
    // within kMaxRateError of 1. A snap or a hold forgets them: a jump is not the device's rate.
    // Half a second (30 to 60 frames) still averages a report 6 ms late down to a few tenths
    // of a millisecond, and lags a wandering device rate half as much as a second did.
    static constexpr double kRateWindow = 0.5;
    static constexpr double kMaxRateError = 0.1;

    MusicClock() { history_.reserve(kHistoryReserve); }

    // Starts at `position` seconds at monotonic time `now`.
    void reset(double position, double now);
    // Takes the device's heard position `target` at monotonic time `now`; returns the clock.
    double update(double target, double now);
    // The clock at monotonic time `now` (>= the last update): extrapolated from the last update,
    // at most kMaxExtrapolation ahead of it, never below a value reported before.
    double at(double now) const;
    double value() const { return value_; }

private:
    // The clock's path from the last update on, `since` seconds after it (at most
    // kMaxExtrapolation): a line of `slope_` through `line_`, approached from `gap_` below it
    // with the time constant kPullTau.
    double path(double since) const;
    // Sets the path out of `from` towards the line through `line` of slope `slope`.
    void aim(double from, double line, double slope);

    double value_ = 0;
    double now_ = 0;
    double rate_ = 1; // device seconds per monotonic second
    double line_ = 0, gap_ = 0, slope_ = 1;
    struct Sample {
        double target, now;
    };
    // Device values of the last 2 * kRateWindow seconds: history_[first_] onwards. The older
    // entries in front are dropped in one move when the storage is full, so the history reuses
    // its storage and updates allocate nothing once it holds a whole history (reserved for 512
    // updates in it).
    static constexpr std::size_t kHistoryReserve = 512;
    std::vector<Sample> history_;
    std::size_t first_ = 0;
    mutable double reported_ = 0; // the largest value handed out since the reset
};

} // namespace engine
