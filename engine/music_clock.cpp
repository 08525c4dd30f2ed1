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
    aim(position, position, 1);
    history_.clear();
    first_ = 0;
}

double MusicClock::update(double target, double now) {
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
    // Where the clock's own path has got to: what at() has been handing out since the last update.
    const double predicted = at(now);
    const double error = target - predicted;
    if (std::fabs(error) <= kExact) {
        aim(target, target, rate_); // an exact device: its own time
    } else if (error > kSnap) {
        aim(target, target, rate_); // a jump forwards (a stall that ended): take it, measure anew
        history_.clear();
        first_ = 0;
    } else if (error < -kSnap) {
        aim(predicted, predicted, 0); // the device is far behind: hold until it catches up
        history_.clear();
        first_ = 0;
        rate_ = 1;
    } else {
        // Go on from where the clock is, bending towards the device's line: no step now, and
        // what at() hands out until the next update already heads for the line, so a clock that
        // runs ahead slows down (it never steps back) instead of being held up by what it
        // reported.
        aim(predicted, smoothed, rate_);
    }
    now_ = now;
    value_ = path(0);
    reported_ = std::max(reported_, value_);
    return value_;
}

void MusicClock::aim(double from, double line, double slope) {
    line_ = line;
    gap_ = line - from;
    slope_ = slope;
}

double MusicClock::path(double since) const {
    const double t = std::clamp(since, 0.0, kMaxExtrapolation);
    return line_ + slope_ * t - gap_ * std::exp(-t / kPullTau);
}

double MusicClock::at(double now) const {
    reported_ = std::max(reported_, path(now - now_));
    return reported_;
}

} // namespace engine
