// The mixer: one voice per audio player, summed into the device's stream. The device pulls from
// it (render on a real device's thread, skip on the headless one); the players change their
// voices from the frame thread. One lock guards the voices and is held only for one call.
//
// A voice's `position` is the clip time of the next frame it will hand to the device. With the
// device's consumed position, that gives the heard position (engine/audio.h). A position before 0
// is a lead-in: silence until the clip begins.
//
// Transitions are faded, never cut: a start fades in over kFadeSeconds; a halt, a seek or a new
// clip while the voice sounds lets what it played go on for kFadeSeconds as a fading tail (a
// short crossfade into whatever starts). A halt's tail is played sound, so the voice's position
// moves past it: a resume from there plays on from where the sound stopped, nothing twice.
// Volume and master volume changes ramp over kFadeSeconds (full scale), and a looping clip fades
// out into its wrap and in again after it.
#pragma once

#include "engine/audio_output.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace engine {

struct AudioClip;
struct AudioPcm;

class AudioMixer : public AudioSource {
public:
    using VoiceId = std::uint32_t;
    // A few milliseconds: long enough that no step of the wave is a click, short enough that a
    // stop or a pause is heard as at once.
    static constexpr double kFadeSeconds = 0.005;

    // What the frame thread reads of a voice.
    struct VoiceState {
        double position = 0;       // seconds into the clip: the next frame to hand out
        double stream = 0;         // the mixer's stream seconds when `position` was read
        double anchorPosition = 0; // where the voice last started, seeked or wrapped
        double anchorStream = 0;   // the stream seconds at that moment
        std::uint64_t cycle = 0;   // changes when the voice starts, seeks, wraps, halts or ends
        bool playing = false;
        bool ended = false; // reached the clip's end without looping (since the last start)
    };

    VoiceId addVoice();
    void removeVoice(VoiceId id);

    // Frame thread. A voice without a clip, or a stopped one, is silent and does not move.
    // `pcm`: the clip's samples to play (none: silent, the voice still moves).
    void setClip(VoiceId id, std::shared_ptr<const AudioClip> clip,
                 std::shared_ptr<const AudioPcm> pcm);
    void start(VoiceId id, double from); // plays from `from` seconds (below 0: a lead-in)
    // Stops the voice; returns the position where its sound stops (after the fading tail of a
    // voice that sounds), the place to resume from.
    double halt(VoiceId id);
    void seek(VoiceId id, double to);
    void setLoop(VoiceId id, bool loop);
    void setVolume(VoiceId id, float volume);
    VoiceState state(VoiceId id) const;

    // The whole mix: 0 silences it (mute), 1 leaves it as it is.
    void setMasterVolume(float volume);
    float masterVolume() const;
    // Device seconds handed out so far (rendered or skipped).
    double streamSeconds() const;

    void render(float* out, int frames, int rate) override;
    void skip(double seconds) override;

private:
    // What a voice played before its last transition, fading out.
    struct Tail {
        std::shared_ptr<const AudioPcm> pcm;
        double position = 0;
        double left = 0; // seconds of fade still to play
        float volume = 1;
    };
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        std::shared_ptr<const AudioPcm> pcm;
        Tail tail;
        double fadeIn = 0; // seconds of fade-in still to play
        double position = 0;
        double anchorPosition = 0;
        double anchorStream = 0;
        std::uint64_t cycle = 0;
        bool playing = false;
        bool ended = false;
        bool loop = false;
        float volume = 1;
        float gain = 1; // what is applied now: moves towards `volume` over kFadeSeconds
    };
    // Moves a playing voice on by `seconds`, to stream time `streamAfter`, wrapping or ending at
    // the clip's end.
    static void move(Voice& v, double seconds, double streamAfter);
    void anchor(Voice& v) const;
    // Whether the voice is playing samples now (so a transition must fade them out).
    static bool sounding(const Voice& v);
    // Lets what the voice plays now go on as its fading tail.
    void fadeOut(Voice& v) const;
    // kFadeSeconds in whole frames of the device's rate.
    double fadeFrames() const;
    // The samples of the frame at `position`, or none (before the clip or past its end).
    static const float* frameAt(const AudioPcm& pcm, double position);
    // Applies `apply` to voice `id`, if it exists, under the lock.
    template <class Change> void change(VoiceId id, Change&& apply);

    mutable std::mutex lock_;
    std::unordered_map<VoiceId, Voice> voices_;
    VoiceId next_ = 1;
    float master_ = 1;
    float masterGain_ = 1; // the master gain applied now: moves towards master_
    double stream_ = 0;
    int rate_ = 44100; // the device's, from its last render
};

} // namespace engine
