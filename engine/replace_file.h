// Replacing a file in one step: the bytes go to a new temporary file beside the target, created
// exclusively under a unique name (never an existing file, never through a link), which is then
// renamed over the target. Readers see the old file or the whole new one; a failure keeps the
// old one and leaves no temporary file behind. Two writers of one target never share a
// temporary file. Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// Creates the target's folder when missing. Throws std::filesystem::filesystem_error naming the
// target and the system's reason. The new file gets the mode a new file gets (0666 less the process
// umask).
void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
void replaceFile(const std::filesystem::path& target, std::string_view text);

// The mode a new data file gets: 0666 less the process umask (mkstemp's files are private).
unsigned newFileMode();

// " (the disk holding FOLDER is full)" when the file system of `path` (or of its nearest
// existing parent) has no space left for this user, else empty: for a message about a failed
// write whose library says only "disk I/O error".
std::string fullDiskNote(const std::filesystem::path& path);

} // namespace engine
