// The menu music player and the catalogue owner.
#include "game/screens/sound_manager.h"

#include "engine/runtime.h"
#include "game/screens/audio_settings.h"
#include "game/screens/player_songs.h"

#include <algorithm>

void SoundManager::awake() {
    // Published without looking for an earlier instance; kept across every scene load.
    instance = this;
    gameObject().runtime().dontDestroyOnLoad(gameObject());
    if (!music) music = std::make_unique<engine::AudioPlayer>();
    if (!buttonClick) buttonClick = std::make_unique<engine::AudioPlayer>();
    // The player's volume, mute and audio offset hold from the first scene on.
    AudioSettings::Apply();
}

void SoundManager::onDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void SoundManager::PlayMusic(int index, bool loop) {
    if (index == idOldPlaying) return;
    idOldPlaying = index;
    if (!music) return;
    std::shared_ptr<const engine::AudioClip> clip;
    if (dataSong) CheckPlayerSong(*dataSong, index); // a player's song's files are read first
    if (dataSong && index >= 0 && index < static_cast<int>(dataSong->songs.size()))
        clip = dataSong->songs[static_cast<size_t>(index)].audio;
    loader_.cancel();
    loopPending_ = loop;
    pausedPending_ = false;
    // What plays goes on until the next song is decoded, then fades into it: a switch leaves
    // no silence.
    if (engine::ClipLoader::needsDecode(clip.get()) && loader_.request(clip)) return;
    StartMusic(std::move(clip));
}

void SoundManager::KeepDecoded(std::shared_ptr<const engine::AudioPcm> pcm) {
    if (!pcm) return;
    std::erase(recent_, pcm);
    recent_.push_front(std::move(pcm));
    std::size_t bytes = 0;
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        bytes += (*it)->samples.size() * sizeof(float);
        if (bytes > kDecodedPreviewBytes && it != recent_.begin()) {
            recent_.erase(it, recent_.end());
            break;
        }
    }
}

void SoundManager::StartMusic(std::shared_ptr<const engine::AudioClip> clip) {
    music->setClip(std::move(clip));
    music->play();
    music->loop = loopPending_;
    if (pausedPending_) music->pause();
}

void SoundManager::update() {
    if (!music) return;
    std::optional<engine::ClipLoader::Ready> ready = loader_.take();
    if (!ready) return;
    if (!ready->pcm) {
        // Found damaged on decoding: the song list shows it so from now on.
        if (dataSong) dataSong->MarkDamaged(ready->clip.get(), ready->clip->damage());
        music->stop();
        return;
    }
    KeepDecoded(ready->pcm);
    StartMusic(std::move(ready->clip)); // its samples are held by `ready` meanwhile
}

void SoundManager::PauseMusic() {
    if (loader_.pending()) pausedPending_ = true;
    if (music) music->pause();
}

void SoundManager::UnPauseMusic() {
    pausedPending_ = false;
    if (music) music->unPause();
}

void SoundManager::StopMusic() {
    loader_.cancel();
    if (music) music->stop();
}
