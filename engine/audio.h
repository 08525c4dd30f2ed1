// Audio clips, the audio players and the music clock.
//
// A clip is a piece of sound: its name, its length and, when it comes from a file, its decoded
// samples (decoded on first use and shared). A player plays one clip through the process-wide
// mixer into the current audio output (engine/audio_output.h: an SDL device, or the headless
// device model).
//
// The music clock: a playing player's time() is the HEARD position — the clip time of the frame
// the device consumed most recently, extrapolated with the output's monotonic clock since the
// device reported it, minus the output latency, plus the calibrated audio offset — smoothed
// between device reports by a MusicClock (engine/music_clock.h): it extrapolates, is pulled
// towards the device, snaps on large errors and never runs backwards. An ideal device (the
// default headless one: no periods, no drift, no latency) gives exactly the frame-time clock.
//
// Frame order: the frame loop calls AudioPlayer::advanceAll once per frame, as the frame's time
// advances and before its behaviours run, with the real frame time: the output advances (a
// modelled device consumes its frames), then every playing player takes the device's new
// position.
// Threads: frame thread only, except what the mixer guards for the device's thread.
#pragma once

#include "engine/audio_mixer.h"
#include "engine/audio_output.h"
#include "engine/music_clock.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// Decoded samples: interleaved floats in [-1, 1].
struct AudioPcm {
    int rate = 44100;
    int channels = 2;
    std::vector<float> samples;
    std::size_t frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

struct AudioClip {
    std::string name;
    double length = 0.0;                     // seconds
    std::filesystem::path file;              // the sound file the samples come from; empty: none
    std::shared_ptr<const AudioPcm> samples; // given samples (a synthesized sound)
    // Seconds of sound the file must hold to be whole (the catalogue's length); 0: not checked.
    // A decode that gives less (a file cut short) fails: the sound would stop, and its clock
    // with it, part-way through the song.
    double wholeLength = 0;

    // The samples: given ones, or the file decoded (kept while someone holds the result, so a
    // catalogue of long songs does not stay decoded). None for a clip without samples (silent:
    // it plays, and its clock runs, without sound) or a file that does not decode (logged once).
    // Decoding takes a while: call it on the frame thread (or a ClipLoader's), never from a
    // device's thread.
    std::shared_ptr<const AudioPcm> pcm() const;
    // pcm() without the log line: on a failure `error` says why (the first time only; later
    // calls return none at once). Safe from any thread: one decode at a time per clip.
    std::shared_ptr<const AudioPcm> decode(std::string* error) const;
    // Why the file did not decode, once a decode failed; empty before and when it decoded.
    std::string damage() const;

private:
    mutable std::mutex decodeLock_;
    mutable std::weak_ptr<const AudioPcm> decoded_;
    mutable bool failed_ = false;
    mutable std::string damage_;
};

// How much shorter than the catalogue's length a sound file may be and still count as whole:
// encoders pad or trim the last block, a cut-off file lacks seconds.
inline constexpr double kAudioLengthTolerance = 0.25;
// Empty when `held` seconds of sound are whole for a catalogue length of `whole` seconds (0: not
// checked); otherwise why not, naming `name`.
std::string audioLengthFault(const std::string& name, double held, double whole);

// A clip made from samples in memory.
std::shared_ptr<AudioClip> makeClip(std::string name, std::shared_ptr<const AudioPcm> pcm);

// The output every player plays through. The first use opens the headless device (ideal). A new
// output is opened at kMixRate; when it cannot open, the headless device with the same clock
// takes its place and one warning says so. Frame thread.
inline constexpr int kMixRate = 44100;
AudioOutput& audioOutput();
// Returns the output that is now in use (the given one, or the fall-back).
AudioOutput& setAudioOutput(std::unique_ptr<AudioOutput> output);
AudioMixer& audioMixer();

// The calibrated audio offset in seconds, added to every music clock (negative holds the clock
// back: for a player who hears the sound late). Clamped to +-kMaxAudioOffset.
inline constexpr double kMaxAudioOffset = 0.6;
void setAudioOffset(double seconds);
double audioOffset();

class AudioPlayer {
public:
    AudioPlayer();  // registers itself for advanceAll
    ~AudioPlayer(); // and unregisters
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Assigning a clip (or none) stops playback and rewinds to 0.
    void setClip(std::shared_ptr<const AudioClip> clip);
    const std::shared_ptr<const AudioClip>& clip() const { return clip_; }

    // Plays from the current position (the beginning after stop, a new clip or the natural end;
    // kept by pause). Called while already playing, restarts from the beginning. Without a clip,
    // or with a clip of length 0, nothing plays. Every start fades in, every stop, pause and
    // seek fades out (engine/audio_mixer.h): no click.
    void play();
    // Pauses a playing player. The sound stops a fade later, and a resume goes on from there:
    // nothing is heard twice (the device's buffered sound, already on its way, is not replayed).
    void pause();
    // Resumes a paused player; does nothing otherwise.
    void unPause();
    // Stops and rewinds to 0.
    void stop();
    bool isPlaying() const { return playing_; }
    bool isPaused() const { return paused_; }

    // Playback position in seconds: the music clock while playing (see above), else the
    // position playback continues from (0 when rewound), offset applied. Within [0, clip length].
    double time() const;
    // Whether the player plays but the sound of its last start, seek, resume or wrap has not
    // reached the ear yet (a device's output latency): time() holds where that sound begins
    // until it is heard. Never for the ideal headless device, which is heard at once.
    bool awaitingSound() const { return playing_ && waiting_; }
    // Seeks so that time() reads `seconds` (clamped to [0, clip length]): the sound plays from
    // `seconds` minus the audio offset. Without a clip the position stays 0.
    void setTime(double seconds);

    bool loop = false;
    // A start from the beginning with a positive audio offset first plays that long a silence,
    // so the clock, which runs that far ahead of the sound, reads 0 as the start is heard: what
    // keeps step with the clock is in step from the first beat. (A negative offset needs none:
    // the clock then reads 0 until that much of the song was heard.) The run's music sets it;
    // a menu preview, which nothing follows, does not.
    bool leadIn = false;
    float volume() const { return volume_; }
    void setVolume(float v); // clamped to [0, 1]

    // The mixer voice the player plays on (tests and benchmarks read what it hands out).
    AudioMixer::VoiceId voice() const { return voice_; }

    // Takes the device's new position (and notices the clip's natural end). Called by advanceAll.
    void update();
    // Advances the output by realDt seconds of real time, then updates every live player; the
    // frame loop calls it once per frame. Frame thread only.
    static void advanceAll(double realDt);

private:
    // The device's heard position now, offset applied; `waiting` says whether the sound of the
    // last start, seek or wrap has not reached the ear yet (the position is then held there).
    double heard(bool* waiting = nullptr) const;
    double clampToClip(double t) const;
    void startVoice(double from);

    // Hands the clip and, when the output plays samples, its decoded samples to the voice.
    void sendClip();

    std::shared_ptr<const AudioClip> clip_;
    std::shared_ptr<const AudioPcm> pcm_; // held while the clip is this player's
    bool pcmForSamples_ = false;          // pcm_ was asked for a device that plays samples
    AudioMixer::VoiceId voice_;
    double position_ = 0.0; // the sound's position playback continues from while not playing
    bool rewound_ = true;   // playback starts from the beginning (position_ unused)
    bool playing_ = false;
    bool paused_ = false;
    bool loopSent_ = false;
    float volume_ = 1.0f;
    std::uint64_t cycle_ = 0; // the voice's cycle the clock was reset for
    bool waiting_ = false;    // the last heard position was held: see awaitingSound
    MusicClock clock_;
};

} // namespace engine
