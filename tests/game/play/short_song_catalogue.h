// A one-song catalogue for the paced window runs: a short song (14 beats, 0.85 s apart, as close
// as the shipped songs' closest gaps) keeps each run about a quarter of a minute.
#pragma once

namespace playtest {

constexpr const char* kShortSongCatalogue = R"({"songs": [
    {"id": 0, "s_Name": "Short", "name_bin": "short", "distanceBeat": 0.3, "typeSong": "Default",
     "s_TimeBeat": "2#2.85#3.7#4.55#5.4#6.25#7.1#7.95#8.8#9.65#10.5#11.35#12.2#13.05",
     "audio": "audio/demo_stride.ogg", "audio_length": 16}]})";

} // namespace playtest
