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
}

double MusicClock::update(double target, double now) {
    const double dt = std::max(0.0, now - now_);
    while (!history_.empty() && now - history_.front().now > 2 * kRateWindow)
        history_.pop_front();
    if (!history_.empty() && now - history_.front().now >= kRateWindow)
        rate_ = std::clamp((target - history_.front().target) / (now - history_.front().now),
                           1.0 - kMaxRateError, 1.0 + kMaxRateError);
    history_.push_back({target, now});
    const double predicted = value_ + std::min(dt, kMaxExtrapolation) * rate_;
    const double error = target - predicted;
    double next;
    if (std::fabs(error) <= kExact)
        next = target;
    else if (error > kSnap)
        next = target;
    else if (error < -kSnap) {
        next = value_; // the device is far behind: hold until it catches up
        history_.clear();
        rate_ = 1;
    } else
        next = predicted + error * (1.0 - std::exp(-dt / kPullTau));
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
