// The menu music player and the catalogue owner.
#include "game/screens/sound_manager.h"

#include "engine/runtime.h"
#include "game/screens/audio_settings.h"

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
    if (dataSong && index >= 0 && index < static_cast<int>(dataSong->songs.size()))
        clip = dataSong->songs[static_cast<size_t>(index)].audio;
    music->setClip(std::move(clip));
    music->play();
    music->loop = loop;
}

void SoundManager::PauseMusic() {
    if (music) music->pause();
}

void SoundManager::UnPauseMusic() {
    if (music) music->unPause();
}

void SoundManager::StopMusic() {
    if (music) music->stop();
}
