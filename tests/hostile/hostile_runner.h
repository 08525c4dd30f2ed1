// Running the two programs against hostile data folders: each run as a child process with a
// time limit (a run past it is killed and counted a hang), and snapshots of a data folder to
// tell which files a run changed.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace hostile {

struct Run {
    int exitCode = -1; // the exit status; -1 when killed by a signal
    int signal = 0;    // the signal that ended it (an abort, a crash), 0 when it exited
    bool hung = false; // still running at the limit, killed
    std::string out, err;
};

// "pitchrun" or "pitchrun-content", from the build folder (PITCHRUN_BIN_DIR).
std::filesystem::path program(const std::string& name);

// Runs `argv` (argv[0] the program) with extra environment entries ("NAME=VALUE", or "NAME="
// to remove one); killed after `limitSeconds`.
Run run(const std::vector<std::string>& argv, double limitSeconds = 60,
        const std::vector<std::string>& environment = {});

// Starts `argv` without waiting (for the kill tests); returns its process id.
int start(const std::vector<std::string>& argv, const std::filesystem::path& outFile);

// Every file under `folder` (links not followed) with its kind, size and a hash of its bytes
// (regular files only); names that the game itself writes on every start can be left out.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::filesystem::path& folder, const std::vector<std::string>& skip = {});
// The names whose entries differ between two snapshots.
std::vector<std::string> changed(const Snapshot& before, const Snapshot& after);

} // namespace hostile
