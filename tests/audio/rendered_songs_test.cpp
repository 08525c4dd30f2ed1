// The shipped songs' rendered audio: every playable catalogue song has a file that decodes, and
// the onsets a listener hears in it (found by aubio's high-frequency-content detector) lie on the
// catalogue's beat times, so the beats a player sees land on what they hear.
#include "engine/audio_file.h"
#include "game/run/control_music.h"
#include "game/screens/song.h"

#include <aubio/aubio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace {

// Onset times (seconds) of a decoded file: aubio's "hfc" detector, 512-frame window, 64-frame
// hop (1.5 ms), peak threshold 0.8 (only clear attacks).
std::vector<double> onsets(const engine::AudioPcm& pcm) {
    constexpr unsigned kWindow = 512, kHop = 64;
    aubio_onset_t* onset = new_aubio_onset("hfc", kWindow, kHop, static_cast<uint_t>(pcm.rate));
    aubio_onset_set_threshold(onset, 0.8f);
    fvec_t* in = new_fvec(kHop);
    fvec_t* out = new_fvec(2);
    std::vector<double> found;
    const std::size_t frames = pcm.frames();
    const auto channels = static_cast<std::size_t>(pcm.channels);
    for (std::size_t start = 0; start + kHop <= frames; start += kHop) {
        for (unsigned i = 0; i < kHop; ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += pcm.samples[(start + i) * channels + c];
            in->data[i] = sum / static_cast<float>(channels);
        }
        aubio_onset_do(onset, in, out);
        if (out->data[0] != 0) found.push_back(aubio_onset_get_last_s(onset));
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_onset(onset);
    return found;
}

struct Agreement {
    double within15 = 0; // share of beats with an onset within 15 ms
    double median = 0;   // median of (nearest onset - beat), seconds
};

Agreement agreement(const std::vector<float>& beats, const std::vector<double>& found) {
    std::vector<double> errors;
    for (float beat : beats) {
        auto it = std::lower_bound(found.begin(), found.end(), static_cast<double>(beat));
        double best = 1e9;
        if (it != found.end()) best = *it - beat;
        if (it != found.begin() && std::fabs(*(it - 1) - beat) < std::fabs(best))
            best = *(it - 1) - beat;
        errors.push_back(best);
    }
    Agreement a;
    a.within15 =
        static_cast<double>(std::count_if(errors.begin(), errors.end(),
                                          [](double e) { return std::fabs(e) <= 0.015; })) /
        static_cast<double>(errors.size());
    std::nth_element(errors.begin(), errors.begin() + static_cast<long>(errors.size() / 2),
                     errors.end());
    a.median = errors[errors.size() / 2];
    return a;
}

} // namespace

TEST(RenderedSongs, OnsetsLieOnTheCatalogueBeats) {
    auto data = DataSong::LoadFile(DataSong::ShippedFile());
    int checked = 0;
    for (const Song& song : data->songs) {
        SCOPED_TRACE(song.s_Name);
        if (!song.audio) {
            // Only a song the catalogue ships without audio may lack it; a named file must exist.
            EXPECT_TRUE(song.audioError.empty()) << song.audioError;
            continue;
        }
        std::string error;
        auto pcm = engine::decodeAudioFile(song.audio->file, error);
        ASSERT_TRUE(pcm) << error;
        EXPECT_NEAR(static_cast<double>(pcm->frames()) / pcm->rate, song.audio->length, 0.01);
        auto beats = ControlMusic::ParseBeatText(song.s_TimeBeat);
        ASSERT_TRUE(beats);
        const std::vector<double> found = onsets(*pcm);
        const Agreement a = agreement(*beats, found);
        std::printf("%-14s %3zu beats  %4zu onsets  %5.1f %% within 15 ms  median %+.1f ms\n",
                    song.s_Name.c_str(), beats->size(), found.size(), a.within15 * 100,
                    a.median * 1000);
        EXPECT_GE(a.within15, 0.95);
        EXPECT_LE(std::fabs(a.median), 0.005);

        // The same audio against beats 40 ms late (between two sixteenths): the detector is
        // not simply finding an onset everywhere.
        std::vector<float> late = *beats;
        for (float& b : late)
            b += 0.040f;
        EXPECT_LT(agreement(late, found).within15, 0.5);
        ++checked;
    }
    EXPECT_EQ(checked, 8);
}
