// Tap statistics of the offset calibration.
#include "game/screens/offset_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// The q-quantile of sorted values, interpolating between neighbours.
double quantile(const std::vector<double>& sorted, double q) {
    // Needs at least one value: on an empty vector size() - 1 wraps round. With 14 values and q =
    // 0.25, `at` is 3.25, so the result lies a quarter of the way from sorted[3] to sorted[4].
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(at));
    // Clamped because q = 1 puts `lo` on the last value, which has no neighbour above it.
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

std::string ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000);
    return text;
}

// Per click, the tap nearest `delay` after it (none: NaN); taps matching no click are dropped.
std::vector<double> match(const std::vector<double>& taps, double delay) {
    constexpr double I = OffsetCalibration::kInterval;
    std::vector<double> pair(OffsetCalibration::kClicks, std::nan(""));
    for (double t : taps) {
        // With delay 0.25, a tap at 2.30 gives (2.30 - 0.25 - 1.0) / 0.5 = 2.1, so click 2 at 2.0
        // s, and r is 0.30: the delay stays in r.
        const long k = std::lround((t - delay - OffsetCalibration::kLead) / I);
        if (k < 0 || k >= OffsetCalibration::kClicks) continue;
        const double r = t - OffsetCalibration::ClickTime(static_cast<int>(k));
        double& kept = pair[static_cast<size_t>(k)];
        // The NaN test must stand: a comparison with NaN is false, so without it a click would
        // never take its first tap.
        if (std::isnan(kept) || std::abs(r - delay) < std::abs(kept - delay)) kept = r;
    }
    return pair;
}

int matched(const std::vector<double>& pair) {
    return static_cast<int>(
        std::count_if(pair.begin(), pair.end(), [](double r) { return !std::isnan(r); }));
}

} // namespace

void OffsetCalibration::Tap(double musicTime) {
    if (taps() < kMaxTaps) taps_.push_back(musicTime);
}

std::vector<double> OffsetCalibration::Pairs() const {
    if (taps_.empty()) return {};
    // The taps' phase on the click grid, as an angle: stray taps pull a circular mean little.
    constexpr double I = kInterval, kTurn = 2 * std::numbers::pi;
    double s = 0, c = 0;
    for (double t : taps_) {
        // One click interval is one full turn, so taps equally late on different clicks point the
        // same way and add up.
        const double a = kTurn * (t - kLead) / I;
        s += std::sin(a);
        c += std::cos(a);
    }
    // Whole intervals are lost here: taps 0.4 s late come out as -0.1, and the loop below finds
    // 0.4 again at whole = 1.
    const double phase = std::atan2(s, c) / kTurn * I; // -I/2 .. I/2
    std::vector<double> best;
    double bestDelay = 0;
    // Two intervals either way are enough: a third would put the delay at 1.25 s or more, past the
    // 0.85 s limit below.
    for (int whole = -2; whole <= 2; ++whole) {
        const double delay = phase + whole * I;
        if (std::abs(delay) > kMaxOffsetMs / 1000.0 + I / 2) continue;
        std::vector<double> pair = match(taps_, delay);
        const int n = matched(pair), m = matched(best);
        // The empty test admits the first candidate even if it matches no click.
        if (best.empty() || n > m || (n == m && std::abs(delay) < std::abs(bestDelay))) {
            best = std::move(pair);
            bestDelay = delay;
        }
    }
    // Finish sorts these values, and NaN would break the ordering std::sort relies on.
    std::erase_if(best, [](double r) { return std::isnan(r); });
    return best;
}

OffsetCalibration::Result OffsetCalibration::Finish(int currentOffsetMs) const {
    Result r;
    const std::string of = " of " + std::to_string(kClicks);
    if (taps() < kMinTaps) {
        r.message = "Only " + std::to_string(taps()) + of + " taps: tap on every click";
        return r;
    }
    std::vector<double> sorted = Pairs();
    r.pairs = static_cast<int>(sorted.size());
    // Also keeps an empty list from reaching quantile.
    if (r.pairs < kMinPairs) {
        r.message = "Only " + std::to_string(r.pairs) + of +
                    " clicks had a tap near them: tap on every click";
        return r;
    }
    std::sort(sorted.begin(), sorted.end());
    const double median = quantile(sorted, 0.5);
    const double spread = quantile(sorted, 0.75) - quantile(sorted, 0.25);
    r.medianMs = median * 1000;
    r.spreadMs = spread * 1000;
    if (spread > kMaxSpread) {
        r.message = "Taps too uneven (spread " + ms(spread) + ", at most " + ms(kMaxSpread) +
                    "): try again, tapping on each click";
        return r;
    }
    // The taps were timed with the current offset in force, so the median is what remains to
    // correct: 50 ms with a median of 0.080 s gives -30.
    const long offset = std::lround(currentOffsetMs - median * 1000);
    // The limit holds for the new total, not the change: 500 ms with a median of -0.150 s gives
    // 650 and is refused.
    if (std::labs(offset) > kMaxOffsetMs) {
        r.message = "Offset " + std::to_string(offset) + " ms is beyond +-" +
                    std::to_string(kMaxOffsetMs) + " ms: try again";
        return r;
    }
    r.ok = true;
    r.offsetMs = static_cast<int>(offset);
    r.message = "Audio offset set to " + std::to_string(r.offsetMs) + " ms";
    return r;
}
