// Tap statistics of the offset calibration.
#include "game/screens/offset_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The q-quantile of sorted values, interpolating between neighbours.
double quantile(const std::vector<double>& sorted, double q) {
    // The values must not be empty, or size() - 1 would wrap around. With 20 values and q = 0.25,
    // at is 4.75, so the result lies three quarters of the way from sorted[4] to sorted[5].
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(at));
    // Keeps the upper neighbour inside the vector when at falls on the last value.
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

std::string ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000);
    return text;
}

} // namespace

void OffsetCalibration::Tap(double musicTime) {
    const int k = taps();
    if (k >= kClicks) return;
    // The count before the push is the click's number: a third tap at 2.03 s answers click 2 at
    // 2.0 s and stores 0.03.
    taps_.push_back(musicTime - ClickTime(k));
}

OffsetCalibration::Result OffsetCalibration::Finish(int currentOffsetMs) const {
    Result r;
    // This check also guarantees quantile() a non-empty vector.
    if (taps() < kMinTaps) {
        r.message = "Only " + std::to_string(taps()) + " taps: tap along with at least " +
                    std::to_string(kMinTaps) + " clicks";
        return r;
    }
    std::vector<double> sorted = taps_;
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
    // Late taps lower the offset: 20 ms in force and a median of 0.080 s give -60. Exactly 600
    // either way still passes.
    const long offset = std::lround(currentOffsetMs - median * 1000);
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
