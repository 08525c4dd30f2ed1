// Onset strength, local tempo and the beat path.
#include "game/songs/beat_path.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <future>
#include <memory>
#include <numeric>

namespace Kestrune::Songs {

namespace {

constexpr uint_t kWindow = 1024; // at about 22 kHz: 46 ms, 21.5 Hz a bin
constexpr uint_t kHop = 128;     // 5.8 ms
// Hops that fill the window, and the two spectra before a hop that the flux and the complex
// domain compare it with.
constexpr size_t kPrime = kWindow / kHop + 2;
constexpr double kLowBand = 200; // Hz: bass and kick drum
// The chroma: the pitch classes of the bins between kChromaLow and kChromaHigh, where chords
// and bass lines sound, over kChordSpan before and after each hop.
constexpr double kChromaLow = 60, kChromaHigh = 2000;
constexpr double kChordSpan = 0.2; // seconds
// The same change over a span short enough that a change a quarter beat away (0.15 s at 100 bpm)
// hardly shows at the beat: it tells the sixteenth a chord changes on.
constexpr double kSharpChordSpan = 0.1;
constexpr double kCueReach = 0.018; // seconds each side of a beat a cue is looked for

struct FreePvoc {
    void operator()(aubio_pvoc_t* p) const { del_aubio_pvoc(p); }
};
struct FreeSpecdesc {
    void operator()(aubio_specdesc_t* s) const { del_aubio_specdesc(s); }
};
struct FreeFvec {
    void operator()(fvec_t* v) const { del_fvec(v); }
};
struct FreeCvec {
    void operator()(cvec_t* v) const { del_cvec(v); }
};

// The functions that are differences already (they rise at an attack), and those that are a
// level (their rise is taken: the positive step of their logarithm).
constexpr std::array<const char*, 2> kNovelty{"specflux", "complex"};
constexpr std::array<const char*, 2> kLevels{"hfc", "energy"};

double spread(const std::vector<float>& v) {
    if (v.empty()) return 0;
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    double sum = 0;
    for (float x : v)
        sum += (x - mean) * (x - mean);
    return std::sqrt(sum / static_cast<double>(v.size()));
}

// Adds `feature` scaled to unit spread to `sum`.
void addScaled(std::vector<float>& sum, const std::vector<float>& feature) {
    const double s = spread(feature);
    if (s <= 0) return;
    for (size_t i = 0; i < sum.size() && i < feature.size(); ++i)
        sum[i] += static_cast<float>(feature[i] / s);
}

// The positive steps of log(level): how much a level rises from one hop to the next.
std::vector<float> rises(const std::vector<float>& level) {
    const float top = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
    const float floor = std::max(1e-9f, 1e-4f * top);
    std::vector<float> out(level.size(), 0.0f);
    for (size_t i = 1; i < level.size(); ++i)
        out[i] = std::max(0.0f, std::log(level[i] + floor) - std::log(level[i - 1] + floor));
    return out;
}

// How far the chord of the `span` hops after each hop differs from that of the `span` before it:
// 1 less the cosine of their chroma sums (0 where one of them is silent).
std::vector<float> harmonicChange(const std::vector<std::array<float, 12>>& chroma, size_t span) {
    std::vector<float> out(chroma.size(), 0.0f);
    if (span == 0 || chroma.size() < 2 * span) return out;
    std::array<double, 12> before{}, after{};
    for (size_t k = 0; k < span; ++k)
        for (size_t c = 0; c < 12; ++c)
            before[c] += chroma[k][c], after[c] += chroma[span + k][c];
    for (size_t h = span;; ++h) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t c = 0; c < 12; ++c)
            ab += before[c] * after[c], aa += before[c] * before[c], bb += after[c] * after[c];
        out[h] = aa > 0 && bb > 0 ? static_cast<float>(1 - ab / std::sqrt(aa * bb)) : 0.0f;
        if (h + span >= chroma.size()) break;
        for (size_t c = 0; c < 12; ++c) {
            before[c] += chroma[h][c] - chroma[h - span][c];
            after[c] += chroma[h + span][c] - chroma[h][c];
        }
    }
    return out;
}

// The largest value of `curve` within kCueReach of time t.
float cueAt(const OnsetEnvelope& e, const std::vector<float>& curve, double t) {
    const auto centre = static_cast<long>(std::lround((t - e.delaySeconds) / e.hopSeconds));
    const auto reach = static_cast<long>(std::lround(kCueReach / e.hopSeconds));
    float top = 0;
    for (long i = std::max(0L, centre - reach);
         i <= centre + reach && i < static_cast<long>(curve.size()); ++i)
        top = std::max(top, curve[static_cast<size_t>(i)]);
    return top;
}

} // namespace

OnsetEnvelope OnsetStrength(const std::vector<float>& samples, int rate,
                            const std::function<void(double)>& progress) {
    OnsetEnvelope out;
    if (rate <= 0 || samples.empty()) return out;
    out.hopSeconds = static_cast<double>(kHop) / rate;
    // A hop's spectrum is of the window that ends with the hop; an attack shows most in the
    // flux when it is a quarter of the window in.
    out.delaySeconds = (static_cast<double>(kHop) - kWindow / 4.0) / rate;
    const size_t hops = (samples.size() + kHop - 1) / kHop;
    constexpr size_t kFunctions = kNovelty.size() + kLevels.size();
    std::vector<std::vector<float>> values(kFunctions + 1, std::vector<float>(hops, 0.0f));
    const size_t length = kWindow / 2 + 1; // the spectrum's bins
    const auto lowBins =
        std::min<size_t>(length, static_cast<size_t>(kLowBand * kWindow / rate) + 1);
    const auto bassBins =
        std::min<size_t>(length, static_cast<size_t>(kBassBand * kWindow / rate) + 1);
    // Each bin's pitch class (-1 outside kChromaLow..kChromaHigh): the chroma, summed in blocks.
    std::vector<int> pitchClass(length, -1);
    for (size_t b = 1; b < length; ++b) {
        const double hz = static_cast<double>(b) * rate / kWindow;
        if (hz >= kChromaLow && hz <= kChromaHigh)
            pitchClass[b] =
                static_cast<int>((std::lround(12 * std::log2(hz / 440.0)) % 12 + 12) % 12);
    }
    std::vector<std::array<float, 12>> chroma(hops);
    out.bass.assign(hops, 0.0f);
    // The hops from..to, on their own analysis: what a hop gives depends only on the window
    // that ends with it and on the two spectra before it (the flux and the phase of the
    // complex domain), so the kPrime hops before `from` are analysed first and give nothing.
    // The two halves of the sound then run at the same time and give what one pass would.
    const auto analyse = [&](size_t from, size_t to, bool report) {
        std::unique_ptr<aubio_pvoc_t, FreePvoc> pv(new_aubio_pvoc(kWindow, kHop));
        std::unique_ptr<fvec_t, FreeFvec> in(new_fvec(kHop)), value(new_fvec(1));
        std::unique_ptr<cvec_t, FreeCvec> grain(new_cvec(kWindow));
        std::vector<std::unique_ptr<aubio_specdesc_t, FreeSpecdesc>> functions;
        for (const char* name : kNovelty)
            functions.emplace_back(new_aubio_specdesc(name, kWindow));
        for (const char* name : kLevels)
            functions.emplace_back(new_aubio_specdesc(name, kWindow));
        if (!pv || !in || !value || !grain) return false;
        for (const auto& f : functions)
            if (!f) return false;
        std::vector<float> lastLow(lowBins, 0.0f), lastBass(bassBins, 0.0f);
        for (size_t h = from > kPrime ? from - kPrime : 0; h < to; ++h) {
            const size_t pos = h * kHop, n = std::min<size_t>(kHop, samples.size() - pos);
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(pos), n, in->data);
            std::fill(in->data + n, in->data + kHop, 0.0f);
            aubio_pvoc_do(pv.get(), in.get(), grain.get());
            const bool keep = h >= from;
            for (size_t f = 0; f < functions.size(); ++f) {
                aubio_specdesc_do(functions[f].get(), grain.get(), value.get());
                if (keep) values[f][h] = std::isfinite(value->data[0]) ? value->data[0] : 0.0f;
            }
            // The low band's flux, of the log-compressed magnitudes.
            float flux = 0;
            for (size_t b = 1; b < lowBins; ++b) {
                const float m = std::log1p(100.0f * grain->norm[b]);
                flux += std::max(0.0f, m - lastLow[b]);
                lastLow[b] = m;
            }
            // The bass: the rise of the plain magnitudes, so the loud kick and bass notes
            // count and the quiet ones hardly.
            float bass = 0;
            for (size_t b = 1; b < bassBins; ++b) {
                bass += std::max(0.0f, grain->norm[b] - lastBass[b]);
                lastBass[b] = grain->norm[b];
            }
            if (!keep) continue;
            values.back()[h] = flux;
            out.bass[h] = bass;
            for (size_t b = 1; b < length; ++b)
                if (pitchClass[b] >= 0)
                    chroma[h][static_cast<size_t>(pitchClass[b])] +=
                        grain->norm[b] * grain->norm[b];
            if (report && progress && (h - from) % 1024 == 0)
                progress(static_cast<double>(h - from) / static_cast<double>(to - from));
        }
        return true;
    };
    const size_t half = hops / 2;
    auto later = std::async(std::launch::async, analyse, half, hops, false);
    const bool first = analyse(0, half, true);
    if (!later.get() || !first) return OnsetEnvelope{};
    for (size_t f = kNovelty.size(); f < kFunctions; ++f)
        values[f] = rises(values[f]);
    out.strength.assign(hops, 0.0f);
    for (const auto& v : values)
        addScaled(out.strength, v);
    // A light smoothing (the functions peak a hop or two apart), then unit spread.
    std::vector<float> smooth(hops, 0.0f);
    for (size_t i = 0; i < hops; ++i)
        smooth[i] = 0.5f * out.strength[i] + 0.25f * (i > 0 ? out.strength[i - 1] : 0.0f) +
                    0.25f * (i + 1 < hops ? out.strength[i + 1] : 0.0f);
    out.strength.assign(hops, 0.0f);
    addScaled(out.strength, smooth);
    out.harmony = harmonicChange(chroma, static_cast<size_t>(kChordSpan * rate / kHop));
    out.sharpHarmony = harmonicChange(chroma, static_cast<size_t>(kSharpChordSpan * rate / kHop));
    return out;
}

std::vector<float> LocalPeriods(const OnsetEnvelope& envelope) {
    const std::vector<float>& o = envelope.strength;
    const double hop = envelope.hopSeconds;
    if (o.empty() || hop <= 0) return {};
    // Candidate periods: 40 to 240 bpm.
    const auto minLag = static_cast<size_t>(std::floor(0.25 / hop));
    const auto maxLag = static_cast<size_t>(std::ceil(1.5 / hop));
    const auto window = static_cast<size_t>(kTempoWindow / hop);
    const auto step = static_cast<size_t>(1.0 / hop);
    std::vector<size_t> starts;
    for (size_t s = 0; s + window <= o.size() || starts.empty(); s += step) {
        starts.push_back(s);
        if (s + window >= o.size()) break;
    }
    const size_t lags = maxLag - minLag + 1;
    // Each window's tempo strength at every candidate period: the autocorrelation at the
    // period and (half weighted) at twice it, so a period whose bars agree wins over its
    // half; times the prior, a log-normal around 120 bpm one octave wide.
    std::vector<std::vector<float>> strength(starts.size(), std::vector<float>(lags, 0.0f));
    std::vector<double> acf(2 * maxLag + 2, 0.0);
    for (size_t w = 0; w < starts.size(); ++w) {
        const size_t from = starts[w], to = std::min(o.size(), from + window);
        double mean = 0;
        for (size_t i = from; i < to; ++i)
            mean += o[i];
        mean /= static_cast<double>(std::max<size_t>(1, to - from));
        for (size_t lag = 0; lag < acf.size(); ++lag) {
            double sum = 0;
            for (size_t i = from; i + lag < to; ++i)
                sum += (o[i] - mean) * (o[i + lag] - mean);
            acf[lag] = sum;
        }
        float top = 0;
        for (size_t k = 0; k < lags; ++k) {
            const size_t lag = minLag + k;
            const double seconds = static_cast<double>(lag) * hop;
            const double octaves = std::log2(seconds / 0.5);
            const double prior = std::exp(-0.5 * octaves * octaves);
            const double s =
                acf[lag] + 0.5 * (acf[2 * lag] + 0.5 * acf[2 * lag - 1] + 0.5 * acf[2 * lag + 1]);
            strength[w][k] = static_cast<float>(std::max(0.0, s) * prior);
            top = std::max(top, strength[w][k]);
        }
        if (top > 0)
            for (float& s : strength[w])
                s /= top;
    }
    // The tempo path: each window's strength, less kChange per squared octave of change.
    constexpr float kChange = 4.0f;
    std::vector<float> score(strength[0]);
    std::vector<std::vector<unsigned>> from(starts.size(), std::vector<unsigned>(lags, 0));
    std::vector<float> octave(lags);
    for (size_t k = 0; k < lags; ++k)
        octave[k] = static_cast<float>(std::log2(static_cast<double>(minLag + k)));
    for (size_t w = 1; w < starts.size(); ++w) {
        std::vector<float> next(lags);
        for (size_t k = 0; k < lags; ++k) {
            float best = -1e30f;
            unsigned arg = 0;
            for (size_t j = 0; j < lags; ++j) {
                const float r = octave[k] - octave[j];
                const float s = score[j] - kChange * r * r;
                if (s > best) best = s, arg = static_cast<unsigned>(j);
            }
            next[k] = best + strength[w][k];
            from[w][k] = arg;
        }
        score = std::move(next);
    }
    std::vector<size_t> chosen(starts.size());
    chosen.back() =
        static_cast<size_t>(std::max_element(score.begin(), score.end()) - score.begin());
    for (size_t w = starts.size() - 1; w > 0; --w)
        chosen[w - 1] = from[w][chosen[w]];
    // Each hop takes the period of the window centred nearest to it.
    std::vector<float> periods(o.size());
    for (size_t i = 0; i < o.size(); ++i) {
        const size_t centre = i > window / 2 ? i - window / 2 : 0;
        const size_t w = std::min(starts.size() - 1, (centre + step / 2) / step);
        periods[i] = static_cast<float>(static_cast<double>(minLag + chosen[w]) * hop);
    }
    return periods;
}

std::vector<float> BeatPath(const OnsetEnvelope& envelope, const std::vector<float>& periods) {
    const std::vector<float>& o = envelope.strength;
    const double hop = envelope.hopSeconds;
    if (o.empty() || periods.size() != o.size() || hop <= 0) return {};
    // How hard an interval off the local period is paid for: per squared log ratio, in units of
    // the envelope's spread. Looser paths (100) wander onto syncopated passages; 400 holds the
    // beat there and still follows a change within a beat or two.
    constexpr float kTightness = 400.0f;
    std::vector<float> total(o.size());
    std::vector<long> back(o.size(), -1);
    for (size_t t = 0; t < o.size(); ++t) {
        const double period = periods[t] / hop;
        const auto nearest = static_cast<long>(std::floor(period / 2));
        const auto farthest = static_cast<long>(std::ceil(2 * period));
        float best = 0;
        for (long gap = std::max<long>(1, nearest); gap <= farthest && gap <= static_cast<long>(t);
             ++gap) {
            const auto r = static_cast<float>(std::log(static_cast<double>(gap) / period));
            const float s = total[t - static_cast<size_t>(gap)] - kTightness * r * r;
            if (s > best) {
                best = s;
                back[t] = static_cast<long>(t) - gap;
            }
        }
        total[t] = std::max(0.0f, o[t]) + best;
    }
    std::vector<float> beats;
    for (long t = std::max_element(total.begin(), total.end()) - total.begin(); t >= 0;
         t = back[static_cast<size_t>(t)])
        beats.push_back(static_cast<float>(static_cast<double>(t) * hop + envelope.delaySeconds));
    std::reverse(beats.begin(), beats.end());
    return beats;
}

namespace {

double medianGap(const std::vector<float>& beats) {
    std::vector<float> gaps;
    for (size_t i = 1; i < beats.size(); ++i)
        gaps.push_back(beats[i] - beats[i - 1]);
    if (gaps.empty()) return 0;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                     gaps.end());
    return gaps[gaps.size() / 2];
}

// How much more one class of beats must hold of a cue than the other for the cue to decide.
constexpr double kHarmonyLead = 1.25; // every other beat of a fast path
constexpr double kPhaseLead = 1.05;   // the half-way points over the beats, over the whole path
constexpr size_t kFewestToCheck = 8;  // beats: fewer say too little of level or phase
// A stretch slipped half a beat: kSlipRun beats or more whose bass, over the kSlipReach beats
// each side, lies the other way round (on the beats or half-way) from the piece's, by more than
// kGrooveLead. A bass line may answer on the off-beats for a phrase or two (16 beats of a
// shipped song do); a path that slipped stays so for the rest of the section.
constexpr size_t kSlipRun = 24;
constexpr size_t kSlipReach = 4;
constexpr double kGrooveLead = 1.4;

} // namespace

std::vector<float> HalveFastPath(const OnsetEnvelope& envelope, std::vector<float> beats) {
    const double gap = medianGap(beats);
    if (beats.size() < kFewestToCheck || gap <= 0 || 60 / gap <= kFastest ||
        envelope.harmony.empty())
        return beats;
    // The chords of a piece change on its beats; at twice the beat they change on every other
    // one of the path's beats, and those are its beats.
    std::array<double, 2> change{};
    for (size_t i = 0; i < beats.size(); ++i)
        change[i % 2] += cueAt(envelope, envelope.harmony, beats[i]);
    const size_t keep = change[1] > change[0] ? 1 : 0;
    if (change[keep] < kHarmonyLead * change[1 - keep]) return beats;
    std::vector<float> out;
    for (size_t i = keep; i < beats.size(); i += 2)
        out.push_back(beats[i]);
    return out;
}

std::vector<float> CorrectPhase(const OnsetEnvelope& envelope, std::vector<float> beats) {
    if (beats.size() < kFewestToCheck || envelope.bass.empty() || envelope.harmony.empty())
        return beats;
    // Over the whole path: the bass and the harmony at its beats, and half-way to the next one.
    // The path already has the strongest attacks on its side; it moves only where both other
    // cues say it is on the off-beats. (Taken stretch by stretch, the cues are too weak: where
    // one stretch moved and the next did not, the beat of a fast piece swapped its half notes.)
    std::array<double, 4> sum{}; // bass on, bass between, harmony on, harmony between
    for (size_t i = 0; i + 1 < beats.size(); ++i) {
        const double between = 0.5 * (beats[i] + beats[i + 1]);
        sum[0] += cueAt(envelope, envelope.bass, beats[i]);
        sum[1] += cueAt(envelope, envelope.bass, between);
        sum[2] += cueAt(envelope, envelope.harmony, beats[i]);
        sum[3] += cueAt(envelope, envelope.harmony, between);
    }
    if (!(sum[1] > kPhaseLead * sum[0] && sum[3] > kPhaseLead * sum[2])) return beats;
    std::vector<float> out;
    for (size_t i = 0; i + 1 < beats.size(); ++i)
        out.push_back(0.5f * (beats[i] + beats[i + 1]));
    return out;
}

std::vector<float> CorrectQuarterPhase(const OnsetEnvelope& envelope, std::vector<float> beats) {
    if (beats.size() < kFewestToCheck || envelope.bass.empty() || envelope.sharpHarmony.empty())
        return beats;
    // Where the attacks are about as strong on every sixteenth, the path may settle a quarter
    // beat off. The chords still change on the beat: over the whole path, the sharp harmony at
    // its beats against a quarter beat after and before them. The path moves to one of those
    // only where that one holds kHarmonyLead the path's chord changes and the bass, which
    // listeners follow for the beat, does not clearly (by kGrooveLead) stay with the path.
    std::array<double, 3> chords{}, bass{}; // at the beats, a quarter after, a quarter before
    const auto at = [&](size_t i, size_t k) {
        const double gap = beats[i + 1] - beats[i];
        return beats[i] + (k == 0 ? 0.0 : k == 1 ? 0.25 * gap : 0.75 * gap);
    };
    for (size_t i = 0; i + 1 < beats.size(); ++i)
        for (size_t k = 0; k < 3; ++k) {
            chords[k] += cueAt(envelope, envelope.sharpHarmony, at(i, k));
            bass[k] += cueAt(envelope, envelope.bass, at(i, k));
        }
    const size_t k = chords[1] >= chords[2] ? 1 : 2;
    if (!(chords[k] >= kHarmonyLead * chords[0] && kGrooveLead * bass[k] >= bass[0])) return beats;
    std::vector<float> out;
    for (size_t i = 0; i + 1 < beats.size(); ++i)
        out.push_back(static_cast<float>(at(i, k)));
    return out;
}

std::vector<float> MendSlips(const OnsetEnvelope& envelope, std::vector<float> beats) {
    if (beats.size() < 2 * kSlipRun || envelope.bass.empty()) return beats;
    const size_t n = beats.size() - 1;
    std::vector<double> on(n), between(n);
    for (size_t i = 0; i < n; ++i) {
        on[i] = cueAt(envelope, envelope.bass, beats[i]);
        between[i] = cueAt(envelope, envelope.bass, 0.5 * (beats[i] + beats[i + 1]));
    }
    // Each beat's groove: the log ratio of the bass half-way over the bass on the beats around
    // it.
    std::vector<double> groove(n);
    for (size_t i = 0; i < n; ++i) {
        double a = 1e-9, b = 1e-9;
        for (size_t k = i > kSlipReach ? i - kSlipReach : 0; k <= i + kSlipReach && k < n; ++k)
            a += on[k], b += between[k];
        groove[i] = std::log(b / a);
    }
    // The piece's groove: the side most of the beats whose groove is clear lie on.
    const double clear = std::log(kGrooveLead);
    const auto onTheBeat =
        std::count_if(groove.begin(), groove.end(), [&](double g) { return g < -clear; });
    const auto halfWay =
        std::count_if(groove.begin(), groove.end(), [&](double g) { return g > clear; });
    if (onTheBeat == halfWay) return beats;
    const double piece = onTheBeat > halfWay ? -1 : 1;
    // A stretch slipped: between beats clearly in the piece's groove, at least kSlipRun beats
    // clearly the other way round (the beats between them unclear). It runs from the first of
    // them to the last, and takes in the beats next to it whose own bass lies its way (the
    // groove, taken over several beats, is mixed at its ends).
    const auto against = [&](size_t k) {
        return groove[k] * piece < 0 && std::abs(groove[k]) > clear;
    };
    const auto inGroove = [&](size_t k) {
        return groove[k] * piece > 0 && std::abs(groove[k]) > clear;
    };
    std::vector<bool> slipped(n, false);
    for (size_t i = 0; i < n;) {
        size_t end = i, count = 0, first = n, last = 0;
        for (; end < n && !inGroove(end); ++end)
            if (against(end)) {
                ++count;
                first = std::min(first, end);
                last = end;
            }
        if (count >= kSlipRun) {
            const auto slips = [&](size_t k) { return (between[k] - on[k]) * piece < 0; };
            while (first > 0 && !slipped[first - 1] && slips(first - 1))
                --first;
            while (last + 1 < n && slips(last + 1))
                ++last;
            std::fill(slipped.begin() + static_cast<std::ptrdiff_t>(first),
                      slipped.begin() + static_cast<std::ptrdiff_t>(last + 1), true);
            if (last + 1 > end) {
                i = last + 1; // the stretch ends before `end`'s beat in the groove
                continue;
            }
        }
        i = end + 1; // beat `end` is in the groove (or the last)
    }
    // Where a run ends the path comes back by less than a beat: a beat closer than three
    // quarters of one to the beat before it is left out.
    std::vector<float> out;
    for (size_t i = 0; i <= n; ++i) {
        const float b = i < n && slipped[i] ? 0.5f * (beats[i] + beats[i + 1]) : beats[i];
        const float period = beats[std::min(i + 1, n)] - beats[std::min(i + 1, n) - 1];
        if (out.empty() || b - out.back() >= 0.75f * period) out.push_back(b);
    }
    return out;
}

} // namespace Kestrune::Songs
