// The headless device model: chunked consumption, drift, stalls.
#include "engine/audio_output.h"

#include <cmath>

namespace engine {

bool HeadlessAudioOutput::open(int rate, AudioSource& source, std::string& error) {
    if (rate <= 0) {
        error = "sample rate " + std::to_string(rate) + " is not positive";
        return false;
    }
    rate_ = rate;
    source_ = &source;
    openedAt_ = now_;
    played_ = consumed_ = 0;
    reportedAt_ = now_;
    return true;
}

void HeadlessAudioOutput::close() {
    source_ = nullptr;
}

void HeadlessAudioOutput::advance(double realDt) {
    if (realDt <= 0) return;
    const double before = now_ - openedAt_;
    now_ += realDt;
    if (!source_) return;
    const double after = now_ - openedAt_;

    // How much of this step lies in a stall, and whether the position is held right now.
    bool held = false;
    double lost = 0;
    for (const Stall& s : model_.stalls) {
        const double overlap =
            std::fmax(0.0, std::fmin(after, s.at + s.length) - std::fmax(before, s.at));
        if (s.dropout) lost += overlap;
        if (after >= s.at && after < s.at + s.length) held = true;
    }
    if (model_.period <= 0 && !held && lost == 0 && played_ == consumed_) {
        // Continuous and caught up: one step of exactly the elapsed device time.
        const double step = realDt * model_.drift;
        played_ += step;
        consumed_ += step;
        source_->skip(step);
        reportedAt_ = now_;
        return;
    }
    played_ += (realDt - lost) * model_.drift;
    if (held) return;

    if (model_.period <= 0) {
        const double step = played_ - consumed_;
        if (step > 0) source_->skip(step);
        consumed_ = played_;
        reportedAt_ = now_;
        return;
    }
    bool moved = false;
    while (consumed_ + model_.period <= played_ + 1e-12) {
        source_->skip(model_.period);
        consumed_ += model_.period;
        moved = true;
    }
    // The last period was taken when the hardware reached it, a little before now, and stamped
    // when the callback got to run.
    if (moved) {
        noise_ = noise_ * 1664525u + 1013904223u;
        const double late = model_.reportJitter * (noise_ >> 8) / double(1u << 24);
        reportedAt_ = std::fmin(now_, now_ - (played_ - consumed_) / model_.drift + late);
    }
}

} // namespace engine
