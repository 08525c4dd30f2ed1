// The music clock's extrapolate / pull / snap step.
#include "engine/music_clock.h"

#include <algorithm>
#include <cmath>

namespace engine {

void MusicClock::reset(double position, double now) {
    value_ = position;
    now_ = now;
    reported_ = position;
    rate_ = 1;
    history_.clear();
    first_ = 0;
}

double MusicClock::update(double target, double now) {
    const double dt = std::max(0.0, now - now_);
    while (first_ < history_.size() && now - history_[first_].now > 2 * kRateWindow)
        ++first_;
    if (history_.size() == history_.capacity() && first_ > 0) {
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(first_));
        first_ = 0;
    }
    history_.push_back({target, now});
    const Sample* const live = history_.data() + first_;
    const std::size_t count = history_.size() - first_;
    // Over a long enough history, a straight line through the device's values: its slope is the
    // device's rate, its value now the device position with the callback timing noise averaged
    // out. Times are taken relative to now, which keeps the sums well conditioned.
    double smoothed = target;
    if (now - live[0].now >= kRateWindow) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double x = live[i].now - now, y = live[i].target - target;
            sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        const double n = static_cast<double>(count);
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        if (std::isfinite(slope)) {
            rate_ = std::clamp(slope, 1.0 - kMaxRateError, 1.0 + kMaxRateError);
            smoothed = target + (sy - rate_ * sx) / n;
        }
    }
    const double predicted = value_ + std::min(dt, kMaxExtrapolation) * rate_;
    const double error = target - predicted;
    double next;
    if (std::fabs(error) <= kExact) {
        next = target;
    } else if (error > kSnap) {
        next = target; // a jump forwards (a stall that ended): take it, and measure anew
        history_.clear();
        first_ = 0;
    } else if (error < -kSnap) {
        next = value_; // the device is far behind: hold until it catches up
        history_.clear();
        first_ = 0;
        rate_ = 1;
    } else {
        next = predicted + (smoothed - predicted) * (1.0 - std::exp(-dt / kPullTau));
    }
    value_ = std::max({next, value_, reported_});
    now_ = now;
    reported_ = value_;
    return value_;
}

double MusicClock::at(double now) const {
    const double v = value_ + std::clamp(now - now_, 0.0, kMaxExtrapolation) * rate_;
    reported_ = std::max(reported_, v);
    return reported_;
}

} // namespace engine
