// The beat timeline: reading the chosen song, parsing and filtering its beat text, the counts,
// and the music player's transport.
#include "game/run/control_music.h"

#include "game/content/beat_text.h"
#include "game/content/player_catalogue.h"
#include "game/utils/game_state.h"

#include "engine/log.h"
#include "engine/random.h"
#include "engine/runtime.h"
#include "game/screens/catalogue.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/player_songs.h"
#include "game/screens/sound_manager.h"

#include <algorithm>
#include <cmath>

namespace {
struct SongReportSlot {
    ControlMusic::SongReport report;
};
} // namespace

ControlMusic::SongReport& ControlMusic::OnSongUnplayable() {
    return GameState::current().slot<SongReportSlot>().report;
}

std::optional<std::vector<float>> ControlMusic::ParseBeatText(std::string_view text,
                                                              std::string* error) {
    return Kestrune::Data::ParseBeatText(text, error);
}

int ControlMusic::DrawBeatSoda(int count) {
    int lo = count / 2, hi = count - 5;
    return lo < hi ? engine::random().range(lo, hi) : lo;
}

void ControlMusic::awake() {
    ins = this;
    std::vector<Song>* catalogue = CatalogueSongs();
    const int number = PlayerPrefsController::MusicPlay();
    if (!catalogue) {
        Unplayable("there is no song catalogue", number, "");
        return;
    }
    auto& songs = *catalogue;
    if (number < 0 || number >= static_cast<int>(songs.size())) {
        Unplayable("the catalogue has no song with that number", number, "");
        return;
    }
    // A player's song's files are read now if the song list has not read them yet.
    if (SoundManager* sound = SoundManager::Instance(); sound && sound->dataSong)
        CheckPlayerSong(*sound->dataSong, number);
    const Song& song = songs[static_cast<size_t>(number)];
    if (!song.audio) {
        // The song list never starts such a song; a stale chosen song must not start a run
        // without a music clock.
        Unplayable(!song.audioError.empty()   ? "its " + song.audioError
                   : !song.unplayable.empty() ? song.unplayable
                                              : "it has no audio",
                   number, song.s_Name);
        return;
    }
    bit = song.s_TimeBeat;
    clip = song.audio;
    minDistanceBeat = song.distanceBeat;
    LoadClip();

    std::string parseError;
    auto numbers = ParseBeatText(bit, &parseError);
    if (!numbers) {
        Unplayable(parseError, number, song.s_Name);
        return;
    }
    cache = std::move(*numbers);
    BuildTimeline();
    const int count = static_cast<int>(BitMusic.size());
    if (count < kMinBeats) {
        Unplayable("its beat text keeps " + std::to_string(count) + " beats, at least " +
                       std::to_string(kMinBeats) + " are needed",
                   number, song.s_Name);
        return;
    }
    beatGod = count / 3;
    beatOnGod = 5;
    totalBeat = count;
    beatSoda = DrawBeatSoda(count);
}

std::vector<float> ControlMusic::RetainBeats(const std::vector<float>& times, float minDistance) {
    // The same rule the content tool applies when it reports what a player's song keeps.
    return Kestrune::Data::RetainedBeats(times, minDistance);
}

int ControlMusic::RetainedBeatCount(const Song& song) {
    auto numbers = ParseBeatText(song.s_TimeBeat);
    return numbers ? static_cast<int>(RetainBeats(*numbers, song.distanceBeat).size()) : 0;
}

void ControlMusic::BuildTimeline() {
    BitMusic = RetainBeats(cache, minDistanceBeat);
    BitDistance.clear();
    temp = BitMusic.empty() ? 0 : BitMusic.back();
    if (BitMusic.empty()) return;
    BitDistance.reserve(BitMusic.size());
    BitDistance.push_back(BitMusic[0]);
    for (size_t i = 1; i < BitMusic.size(); ++i)
        BitDistance.push_back(BitMusic[i] - BitMusic[i - 1]);
}

void ControlMusic::Unplayable(std::string reason, int songNumber, const std::string& title) {
    std::string name = "Song " + std::to_string(songNumber);
    if (!title.empty()) name += " \"" + title + "\"";
    error_ = name + " cannot be played: " + reason;
    engine::logError(error_);
}

void ControlMusic::start() {
    if (playable()) return;
    if (const SongReport& report = OnSongUnplayable()) report(error_);
    gameObject().runtime().loadScene("ListSong");
}

void ControlMusic::LoadClip() {
    if (!source) return;
    source->leadIn = true; // the run follows the clock: an offset applies from the first beat
    // A long song takes a few tenths of a second to decode: a worker does it while the intro
    // runs, so no frame waits for it (without a worker thread it is decoded here).
    if (engine::ClipLoader::needsDecode(clip.get()) && loader_.request(clip)) return;
    source->setClip(clip);
}

void ControlMusic::update() {
    if (!source) return;
    const std::optional<engine::ClipLoader::Ready> ready = loader_.take();
    if (!ready) return;
    if (!ready->pcm) {
        // Cut short or broken: a run would lose its music and clock part-way. The song is marked
        // damaged in the catalogue and the scene goes back to the song list.
        const std::string why = ready->clip->damage();
        std::vector<Song>* catalogue = CatalogueSongs();
        const int number = PlayerPrefsController::MusicPlay();
        std::string title;
        if (catalogue && number >= 0 && number < static_cast<int>(catalogue->size()))
            title = (*catalogue)[static_cast<size_t>(number)].s_Name;
        if (SoundManager* sound = SoundManager::Instance(); sound && sound->dataSong)
            sound->dataSong->MarkDamaged(ready->clip.get(), why);
        playFrom_.reset();
        Unplayable("its " + why, number, title);
        start();
        return;
    }
    source->setClip(ready->clip); // its samples are held by `ready` meanwhile
    if (!playFrom_) return;
    if (!playFromStart_) source->setTime(*playFrom_);
    source->play();
    playFrom_.reset();
}

void ControlMusic::onDestroy() {
    if (ins.get() == this) ins = nullptr;
}

void ControlMusic::PlayMusic() {
    const bool resume = loading() ? playFrom_.has_value() : source && source->isPaused();
    if (!resume) runnerClock_ = 0; // the run's start: the runner at 0 stands for the song's 0
    if (loading()) {
        playFromStart_ = !playFrom_;
        playFrom_ = playFrom_.value_or(0.0);
    } else if (source) {
        source->play();
    }
}

void ControlMusic::PauseMusic() {
    playFrom_.reset();
    if (source) source->pause();
}

void ControlMusic::StopMusic() {
    playFrom_.reset();
    if (source) source->stop();
}

float ControlMusic::HeardStep(float dt) {
    if (!source) return dt;
    if (playFrom_) return 0; // started while the song is still being decoded: nothing is heard
    if (!source->isPlaying()) return source->isPaused() ? 0 : dt;
    const double gap = source->time() - runnerClock_;
    if (gap <= 0) return 0;
    const double step = std::min(gap, static_cast<double>(dt) * kCatchUpRate);
    runnerClock_ += step;
    return static_cast<float>(step);
}

void ControlMusic::ContinueMusic(float time) {
    runnerClock_ = time; // the runner is put back where the music continues
    if (loading()) {
        playFrom_ = time;
        playFromStart_ = false;
        return;
    }
    if (!source) return;
    source->setTime(time);
    source->play();
}
