// The song catalogue as every screen reaches it: through SoundManager, which owns it for the
// life of the application. Both read as none while there is no SoundManager or no catalogue.
#pragma once

#include "game/screens/sound_manager.h"

#include <vector>

inline std::vector<Song>* CatalogueSongs() {
    SoundManager* sound = SoundManager::Instance();
    return sound && sound->dataSong ? &sound->dataSong->songs : nullptr;
}

// Song number `index`, or none outside the catalogue.
inline Song* CatalogueSong(int index) {
    std::vector<Song>* songs = CatalogueSongs();
    if (!songs || index < 0 || index >= static_cast<int>(songs->size())) return nullptr;
    return &(*songs)[static_cast<size_t>(index)];
}
