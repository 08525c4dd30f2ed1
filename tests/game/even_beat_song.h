// A one-song catalogue for whole sessions with the bot (tests and benchmarks): `beats` beats at
// 120 a minute from 1 s, items 0.3 apart, a clip that outlasts the last beat by 5 s.
#pragma once

#include "engine/audio.h"
#include "game/screens/song.h"

#include <memory>
#include <sstream>
#include <string>

namespace testutil {

inline std::shared_ptr<DataSong> EvenBeatCatalogue(int beats, const std::string& name) {
    auto data = std::make_shared<DataSong>();
    Song song;
    song.id = 0;
    song.s_Name = name;
    song.name_bin = "song0";
    song.distanceBeat = 0.3f;
    std::ostringstream text;
    for (int i = 0; i < beats; ++i)
        text << (i ? "#" : "") << 1.0 + 0.5 * i;
    song.s_TimeBeat = text.str();
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = "song0.ogg";
    clip->length = 1.0 + 0.5 * beats + 5;
    song.audio = clip;
    data->songs.push_back(song);
    return data;
}

} // namespace testutil
