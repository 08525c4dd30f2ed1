// Beat and onset tracking with aubio.
#include "game/songs/beat_tracking.h"

#include "game/songs/beat_path.h"
#include "game/songs/sound_file.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace Kestrune::Songs {

namespace {

// Analysis runs at about 22 kHz: beats and attacks need no more, and it halves the work of a
// 44.1 or 48 kHz file (every pair of samples is averaged, a low-pass before dropping half).
constexpr uint_t kWindow = 512;   // analysis window, samples (at 22.05 kHz: 23 ms)
constexpr uint_t kOnsetHop = 128; // the detector's step

struct FreeOnset {
    void operator()(aubio_onset_t* o) const { del_aubio_onset(o); }
};
struct FreeVec {
    void operator()(fvec_t* v) const { del_fvec(v); }
};

// Hands the samples to `step` hop by hop (the last hop padded with silence), with an output
// vector of one value.
template <class Step> void feed(const std::vector<float>& samples, uint_t hop, Step step) {
    std::unique_ptr<fvec_t, FreeVec> in(new_fvec(hop)), result(new_fvec(1));
    if (!in || !result) return;
    for (size_t pos = 0; pos < samples.size(); pos += hop) {
        const size_t n = std::min<size_t>(hop, samples.size() - pos);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(pos), n, in->data);
        std::fill(in->data + n, in->data + hop, 0.0f);
        step(in.get(), result.get());
    }
}

// The sound's strength at an attack: its loudest sample within 30 ms from it.
float loudness(const std::vector<float>& samples, int rate, float t) {
    const auto from = static_cast<size_t>(std::max(0.0f, t - 0.005f) * static_cast<float>(rate));
    const size_t to = std::min(samples.size(), from + static_cast<size_t>(0.035 * rate));
    float peak = 0;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// Reverb repeats an attack as quieter echoes a fraction of a second later, and the detector
// takes them for attacks: an attack is kept when it is at least kEchoShare as strong as the
// strongest one within kEchoReach of it.
constexpr float kEchoShare = 0.3f;

constexpr float kLevelWindow = 0.05f; // seconds of sound per level value
constexpr float kLevelReach = 0.1f;   // seconds each side of a beat its level is taken from
constexpr float kEchoReach = 1.0f;    // seconds

std::vector<float> keepStrong(const std::vector<std::pair<float, float>>& found) {
    std::vector<float> out;
    size_t lo = 0, hi = 0;
    std::deque<size_t> strongest; // indices in [lo, hi), strengths descending
    for (size_t i = 0; i < found.size(); ++i) {
        const float t = found[i].first;
        for (; hi < found.size() && found[hi].first <= t + kEchoReach; ++hi) {
            while (!strongest.empty() && found[strongest.back()].second <= found[hi].second)
                strongest.pop_back();
            strongest.push_back(hi);
        }
        for (; found[lo].first < t - kEchoReach; ++lo)
            if (!strongest.empty() && strongest.front() == lo) strongest.pop_front();
        if (found[i].second >= kEchoShare * found[strongest.front()].second) out.push_back(t);
    }
    return out;
}

// The attack nearest to t, or t when none lies within the snap window.
float snap(float t, const std::vector<float>& onsets) {
    auto it = std::lower_bound(onsets.begin(), onsets.end(), t);
    float best = t, bestGap = kSnapWindow;
    if (it != onsets.end() && *it - t <= bestGap) best = *it, bestGap = *it - t;
    if (it != onsets.begin() && t - *(it - 1) < bestGap) best = *(it - 1);
    return best;
}

// Only attacks are taken as beats: nullopt when none lies within the snap window of t.
std::optional<float> attackNear(float t, const std::vector<float>& onsets) {
    const float s = snap(t, onsets);
    return s == t && !std::binary_search(onsets.begin(), onsets.end(), t) ? std::nullopt
                                                                          : std::optional(s);
}

// The q-quantile of the gaps between beats from .. to (exclusive); 0 without a gap.
// The loudness of the loudest attack within `reach` of t; 0 when there is none.
float loudestAttack(const std::vector<float>& samples, int rate, float t, float reach,
                    const std::vector<float>& onsets) {
    float loudest = 0;
    for (auto it = std::lower_bound(onsets.begin(), onsets.end(), t - reach);
         it != onsets.end() && *it <= t + reach; ++it)
        loudest = std::max(loudest, loudness(samples, rate, *it));
    return loudest;
}

float gapQuantile(const std::vector<float>& beats, size_t from, size_t to, double q) {
    std::vector<float> gaps;
    for (size_t i = from + 1; i < to && i < beats.size(); ++i)
        gaps.push_back(beats[i] - beats[i - 1]);
    if (gaps.empty()) return 0;
    const auto k = static_cast<std::ptrdiff_t>(q * static_cast<double>(gaps.size() - 1));
    std::nth_element(gaps.begin(), gaps.begin() + k, gaps.end());
    return gaps[static_cast<size_t>(k)];
}

// The tracker needs a few seconds to lock on, and again after a change of tempo: the beats it
// skipped there are taken back where an attack lies on the period of the beats around them.
std::vector<float> fillGaps(const std::vector<float>& beats, const std::vector<float>& onsets) {
    // The local period: the lower quartile of the gaps around a beat, since skipped beats
    // only ever make gaps longer.
    constexpr size_t kAround = 8; // gaps on each side that give the local period
    constexpr double kQuartile = 0.25;
    std::vector<float> out;
    if (beats.size() < 3) return beats;
    // Before the first beat, stepping back by the first beats' period.
    const float first = gapQuantile(beats, 0, 2 * kAround, kQuartile);
    std::vector<float> lead;
    for (float t = beats[0] - first; first > 0 && t > -kSnapWindow; t -= first)
        if (auto a = attackNear(t, onsets)) {
            lead.push_back(*a);
            t = *a;
        }
    out.assign(lead.rbegin(), lead.rend());
    for (size_t i = 0; i + 1 < beats.size(); ++i) {
        out.push_back(beats[i]);
        const size_t lo = i > kAround ? i - kAround : 0;
        const float period = gapQuantile(beats, lo, i + kAround + 2, kQuartile);
        const float gap = beats[i + 1] - beats[i];
        if (period <= 0 || gap < 1.5f * period) continue;
        const int steps = static_cast<int>(std::lround(gap / period));
        for (int k = 1; k < steps; ++k)
            if (auto a = attackNear(
                    beats[i] + gap * static_cast<float>(k) / static_cast<float>(steps), onsets))
                out.push_back(*a);
    }
    out.push_back(beats.back());
    return out;
}

// The sound's level over the song: RMS of each kLevelWindow.
std::vector<float> levels(const std::vector<float>& samples, int rate) {
    const auto window = static_cast<size_t>(kLevelWindow * static_cast<float>(rate));
    std::vector<float> out;
    for (size_t at = 0; window > 0 && at < samples.size(); at += window) {
        const size_t end = std::min(samples.size(), at + window);
        double sum = 0;
        for (size_t i = at; i < end; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        out.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(end - at))));
    }
    return out;
}

// The loudest level within kLevelReach of t.
float levelAt(const std::vector<float>& level, float t) {
    const auto from = static_cast<std::ptrdiff_t>(std::floor((t - kLevelReach) / kLevelWindow));
    const auto to = static_cast<std::ptrdiff_t>(std::floor((t + kLevelReach) / kLevelWindow));
    float loudest = 0;
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(from, 0);
         i <= to && i < static_cast<std::ptrdiff_t>(level.size()); ++i)
        loudest = std::max(loudest, level[static_cast<size_t>(i)]);
    return loudest;
}

// Leaves out the beats where the music has faded (a tail ringing out, a fade-out): those whose
// level is under kFaded of the song's, the median level at its beats; and finds the stretches
// of more than kLongestWithoutBeat with music (at least kFaded of the song's level) and no beat.
void dropFaded(const std::vector<float>& samples, int rate, BeatAnalysis& out) {
    if (out.beats.size() < 2) return;
    const std::vector<float> level = levels(samples, rate);
    std::vector<float> atBeats;
    for (float b : out.beats)
        atBeats.push_back(levelAt(level, b));
    std::vector<float> sorted = atBeats;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const float floor = kFaded * sorted[sorted.size() / 2];
    std::vector<float> kept;
    for (size_t i = 0; i < out.beats.size(); ++i)
        if (atBeats[i] >= floor)
            kept.push_back(out.beats[i]);
        else
            ++out.faded;
    out.beats = std::move(kept);
    // Stretches without a beat: from each beat (and the start) to the next (and the end).
    const float end = static_cast<float>(samples.size()) / static_cast<float>(rate);
    float from = 0;
    for (size_t i = 0; i <= out.beats.size(); ++i) {
        const float until = i < out.beats.size() ? out.beats[i] : end;
        if (until - from > kLongestWithoutBeat) {
            // Music there: most of its windows at the floor or above.
            int loud = 0, all = 0;
            for (auto w = static_cast<size_t>(from / kLevelWindow) + 1;
                 w < level.size() && static_cast<float>(w + 1) * kLevelWindow < until; ++w, ++all)
                loud += level[w] >= floor ? 1 : 0;
            if (all > 0 && loud * 2 > all) out.emptyStretches.emplace_back(from, until);
        }
        from = until;
    }
}

} // namespace

BeatAnalysis TrackBeats(const std::vector<float>& input, int rate,
                        const std::function<void(double)>& progress) {
    BeatAnalysis out;
    if (rate <= 0 || input.empty()) return out;
    std::vector<float> halved;
    if (rate >= kHalveFrom) {
        halved.resize(input.size() / 2);
        for (size_t i = 0; i < halved.size(); ++i)
            halved[i] = 0.5f * (input[2 * i] + input[2 * i + 1]);
        rate /= 2;
    }
    const std::vector<float>& samples = halved.empty() ? input : halved;
    const auto sr = static_cast<uint_t>(rate);
    // The tracker and the onset detector read the same samples and share nothing: they run at
    // the same time, the detector on a thread of its own.
    std::vector<float> beats;
    auto onsets = std::async(std::launch::async, [&] {
        std::unique_ptr<aubio_onset_t, FreeOnset> onset(
            new_aubio_onset("specflux", kWindow, kOnsetHop, sr));
        std::vector<std::pair<float, float>> found; // time, loudness
        if (!onset) return std::vector<float>{};
        aubio_onset_set_minioi_s(onset.get(), 0.05f);
        feed(samples, kOnsetHop, [&](fvec_t* in, fvec_t* hit) {
            aubio_onset_do(onset.get(), in, hit);
            if (hit->data[0] != 0) {
                const float t = aubio_onset_get_last_s(onset.get());
                found.emplace_back(t, loudness(samples, rate, t));
            }
        });
        return keepStrong(found);
    });
    const OnsetEnvelope envelope = OnsetStrength(samples, rate, progress);
    beats = MendSlips(
        envelope,
        CorrectQuarterPhase(
            envelope,
            CorrectPhase(envelope,
                         HalveFastPath(envelope, BeatPath(envelope, LocalPeriods(envelope))))));
    out.onsets = onsets.get();
    std::sort(out.onsets.begin(), out.onsets.end());

    if (beats.size() < 5) {
        beats = out.onsets;
    } else {
        // A beat on no attack stays where the tracker put it (music holds notes across beats),
        // unless the sound there is much quieter than at an attack within a third of the period:
        // then the tracker is out of step (still on the old tempo after a change, in the echo
        // of a click) and its beat is left out.
        const float period = gapQuantile(beats, 0, beats.size(), 0.5);
        std::vector<float> placed;
        for (float b : beats) {
            if (auto a = attackNear(b, out.onsets))
                placed.push_back(*a);
            else if (loudness(samples, rate, b) >=
                     kEchoShare * loudestAttack(samples, rate, b, period / 3, out.onsets))
                placed.push_back(b);
        }
        beats = fillGaps(placed, out.onsets);
    }
    std::sort(beats.begin(), beats.end());
    // The tracker goes on predicting beats into the silence after the music (and the reverb's
    // tail): none is kept before the first attack or after the last one.
    const float from = out.onsets.empty() ? 0 : out.onsets.front() - kSnapWindow;
    const float to = out.onsets.empty() ? 0 : out.onsets.back() + kSnapWindow;
    for (float b : beats)
        if (b >= 0 && b >= from && b <= to && (out.beats.empty() || b - out.beats.back() > 0.001f))
            out.beats.push_back(b);
    dropFaded(samples, rate, out);
    // The tempo of the beats as kept: the tracker's own estimate can sit an octave off.
    const float gap = gapQuantile(out.beats, 0, out.beats.size(), 0.5);
    out.tempo = gap > 0 ? 60.0 / gap : 0;
    return out;
}

} // namespace Kestrune::Songs
