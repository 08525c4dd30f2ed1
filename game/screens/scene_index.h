// Build indices of the game's scenes. The song list is also loaded by its name.
#pragma once

inline constexpr int kSceneLoading = 0;
inline constexpr int kSceneListSong = 1;
inline constexpr int kSceneRun = 2;
inline constexpr const char* kSceneListSongName = "ListSong";
