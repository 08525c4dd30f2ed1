// SoundManager: the one behaviour that lives for the whole application. It owns the song
// catalogue, plays song previews on the menu music player and owns the button-press sound.
// Every part reaches the catalogue as SoundManager::Instance()->dataSong->songs.
#pragma once

#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/clip_loader.h"
#include "game/screens/song.h"

#include <cstddef>
#include <deque>
#include <memory>

class SoundManager : public engine::Behaviour {
public:
    // The instance published most recently (none before the first is created or after it died).
    static SoundManager* Instance() { return instance.get(); }

    std::shared_ptr<DataSong> dataSong;               // the catalogue (set with the scene)
    std::unique_ptr<engine::AudioPlayer> buttonClick; // the button-press sound
    std::unique_ptr<engine::AudioPlayer> music;       // the menu music player
    int idOldPlaying = -1;                            // song last handed to `music`; -1 none

    // Nothing when `index` is the song last handed over, whatever the player does. Otherwise
    // gives that song's audio (none for a song without audio) to the player, plays it from the
    // beginning and sets its looping. A song file that must be decoded first (an output that
    // plays samples) is decoded on the loader's thread: what played before goes on until then
    // and fades into the song on the first frame after it is decoded; a newer call supersedes
    // it. The songs previewed last stay decoded (within kDecodedPreviewBytes), so going back to
    // one starts it at once.
    static constexpr std::size_t kDecodedPreviewBytes = 128u << 20; // two or three long songs
    void PlayMusic(int index, bool loop);
    void PauseMusic();
    void UnPauseMusic();
    void StopMusic(); // idOldPlaying keeps its value; a song still being decoded will not start
    // Whether a song handed over is still being decoded.
    bool MusicDecoding() const { return loader_.pending(); }

protected:
    void awake() override;
    void update() override;
    void onDestroy() override;

private:
    void StartMusic(std::shared_ptr<const engine::AudioClip> clip);
    // Holds `pcm`, the newest first, dropping the oldest beyond kDecodedPreviewBytes.
    void KeepDecoded(std::shared_ptr<const engine::AudioPcm> pcm);

    static inline engine::Ref<SoundManager> instance;
    engine::ClipLoader loader_;
    bool loopPending_ = false;   // the looping of the song being decoded
    bool pausedPending_ = false; // paused while decoded: handed to the player, left paused
    std::deque<std::shared_ptr<const engine::AudioPcm>> recent_; // previews decoded last
};
