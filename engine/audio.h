// Audio clips and the audio player with its headless clock. The clock runs on real frame time
// while the player plays; a drift (rate factor) and a granularity (the reported time moves in
// steps, as a device's audio buffer does) make it as imperfect as a device's, so timing
// correction can be tested against it. The frame loop advances every live player once per frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

// A piece of sound. Only what the game reads is held; the samples belong to the output backend.
struct AudioClip {
    std::string name;
    double length = 0.0; // seconds
};

// How a player's clock deviates from real time.
struct AudioClock {
    double rate = 1.0;        // playback seconds per real second, e.g. 1.002 for a fast device
    double granularity = 0.0; // the reported time is a whole multiple of this (seconds); 0 = exact
};

class AudioPlayer {
public:
    AudioPlayer();  // registers itself for advanceAll
    ~AudioPlayer(); // and unregisters
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Assigning a clip (or none) stops playback and rewinds to 0.
    void setClip(std::shared_ptr<const AudioClip> clip);
    const std::shared_ptr<const AudioClip>& clip() const { return clip_; }

    // Plays from the current position (0 after stop, a new clip or the natural end; kept by
    // pause). Called while already playing, restarts from the beginning. Without a clip, or
    // with a clip of length 0, nothing plays.
    void play();
    // Pauses a playing player, keeping the position.
    void pause();
    // Resumes a paused player; does nothing otherwise.
    void unPause();
    // Stops and rewinds to 0.
    void stop();
    bool isPlaying() const { return playing_; }
    bool isPaused() const { return paused_; }

    // Playback position in seconds, quantised to the clock's granularity.
    double time() const;
    // Seeks, clamped to [0, clip length]; without a clip the position stays 0.
    void setTime(double seconds);

    bool loop = false;
    float volume() const { return volume_; }
    void setVolume(float v); // clamped to [0, 1]

    const AudioClock& clock() const { return clock_; }
    void setClock(AudioClock clock) { clock_ = clock; }
    // The clock that players get when they are created (scenario tests set it before a scene).
    static void setDefaultClock(AudioClock clock);
    static AudioClock defaultClock();

    // Moves the clock on by realDt seconds of real time if playing. At the clip's end a looping
    // player wraps around; any other stops and rewinds to 0.
    void advance(double realDt);
    // Advances every live player; the frame loop calls it once per frame with the real frame
    // time. Frame thread only.
    static void advanceAll(double realDt);

private:
    std::shared_ptr<const AudioClip> clip_;
    double position_ = 0.0; // exact playback position, seconds
    bool playing_ = false;
    bool paused_ = false;
    float volume_ = 1.0f;
    AudioClock clock_;
};

} // namespace engine
