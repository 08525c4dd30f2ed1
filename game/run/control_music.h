// ControlMusic: the run scene's beat timeline and music clock. At creation it takes the chosen
// song from the catalogue, loads its audio into the music player and turns its beat text into
// the timeline (retained beat times `BitMusic`, their gaps `BitDistance`) and the counts the run
// works with. The music player's playback time is the run's master clock. One per run scene,
// published as ControlMusic::ins.
//
// A song whose beat text does not parse, that keeps fewer than kMinBeats beats, or that has no
// audio (no music clock) cannot be played: one error naming the song is logged, no run starts, and
// the first frame returns to the song list (after calling OnSongUnplayable when a program has set
// it).
#pragma once

#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/clip_loader.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Song;

class ControlMusic : public engine::Behaviour {
public:
    static inline engine::Ref<ControlMusic> ins;
    static constexpr int kMinBeats = 5; // the spawner places five groups at the start
    // Called on the first frame of a run scene whose song cannot be played, with the error text.
    // The report of a song that cannot be played, held by the live game context.
    using SongReport = std::function<void(const std::string& error)>;
    static SongReport& OnSongUnplayable();

    std::unique_ptr<engine::AudioPlayer> source; // the run's music player (set with the scene)
    std::shared_ptr<const engine::AudioClip> clip;
    std::string bit;                // the beat text, "#"-separated seconds
    float minDistanceBeat = 0;      // seconds
    std::vector<float> cache;       // every number of `bit`, in text order
    std::vector<float> BitMusic;    // retained beat times, seconds; index = beat number
    std::vector<float> BitDistance; // entry 0: first beat time; entry i: beat i - beat i-1
    int totalBeat = 0;
    int beatGod = 0;   // stars that fill the fever bar: totalBeat / 3
    int beatOnGod = 5; // beats a god-mode phase lasts
    int beatSoda = 0;  // beat index chosen for the shield item
    float temp = 0;    // last retained time while filtering

    void PlayMusic();  // starts, or resumes after a pause, from the current position
    void PauseMusic(); // keeps the position
    void StopMusic();
    void ContinueMusic(float time); // seeks to `time` seconds, then plays
    // The music clock: the player's playback time in seconds.
    double MusicTime() const { return playFrom_ ? *playFrom_ : source ? source->time() : 0.0; }
    // The seconds of music the runner moves on this frame of `dt` seconds: as far as the music
    // clock moved since the runner last stood where the clock stood, so the runner keeps step
    // with what is heard whatever the device's rate. While the clock holds (the sound of the
    // music's start, resume or seek has not reached the ear, the song is still being decoded,
    // a negative audio offset still waits for its part of the song, a device that stopped
    // reporting) the runner holds (0); it never moves back. After a jump of the clock (a device
    // stall that ended, a resume from where the sound stopped) it catches up at most
    // kCatchUpRate times as fast as the frame's time, so it rejoins the music within a beat
    // without a leap. Once the music has ended (the run goes on past the last beat), `dt`.
    float HeardStep(float dt);
    static constexpr double kCatchUpRate = 2;

    bool playable() const { return error_.empty(); }
    // Whether the song's samples are still being decoded (an output that plays samples; the
    // scene's intro covers it). A start asked for meanwhile plays once they are there, and the
    // runner holds until it is heard.
    bool loading() const { return loader_.pending(); }
    const std::string& error() const { return error_; }

    // Splits `text` at every "#" and parses each field as a decimal number with a point. Returns
    // the numbers, or none with `error` set for a field that is not a finite number (an empty
    // field included).
    static std::optional<std::vector<float>> ParseBeatText(std::string_view text,
                                                           std::string* error = nullptr);
    // The shield beat for `count` retained beats: a uniform draw from [count / 2, count - 5);
    // when that range is empty (ten beats or fewer) it is count / 2, so the shield still sits on
    // a beat the run reaches.
    static int DrawBeatSoda(int count);
    // The beat times a run keeps: each at least `minDistance` after the last one kept.
    static std::vector<float> RetainBeats(const std::vector<float>& times, float minDistance);
    // The beats a run of `song` keeps (0 when its beat text does not parse).
    static int RetainedBeatCount(const Song& song);

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void BuildTimeline();
    void Unplayable(std::string reason, int songNumber, const std::string& title);
    // Gives the player the song, decoding its file on a worker where the output needs samples.
    void LoadClip();
    std::string error_;
    double runnerClock_ = 0;         // the music time the runner's place stands for (HeardStep)
    engine::ClipLoader loader_;      // decodes the song where the output plays samples
    std::optional<double> playFrom_; // a start asked for while loading
    bool playFromStart_ = false;     // that start is the song's, from its beginning
};
