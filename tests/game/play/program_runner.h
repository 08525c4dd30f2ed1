// Runs the built `pitchrun` program as a child process (no shell) and reads what it left: exit
// status, standard output and error, and the JSON-lines trace. The build folder comes from the
// PITCHRUN_BIN_DIR environment variable that CTest sets.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace playtest {

struct ProgramRun {
    int exitCode = -1; // the exit status; 128 + signal number when killed by a signal
    std::string out, err;
};

// The program's path; fails the calling test when PITCHRUN_BIN_DIR is not set.
std::filesystem::path pitchrunPath();

// Runs pitchrun with `args`; its output goes to files in `workDir`.
ProgramRun runPitchrun(const std::vector<std::string>& args, const std::filesystem::path& workDir);

// The same in two steps, for programs that run side by side: `name` keeps each one's output
// files apart. Start returns the child's process id (0 when it could not start).
int startPitchrun(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                  const std::string& name);
ProgramRun waitPitchrun(int pid, const std::filesystem::path& workDir, const std::string& name);

// One parsed object per non-empty line; a line that is not JSON fails the calling test.
std::vector<nlohmann::json> readTrace(const std::filesystem::path& file);

// The events named `event`, in trace order.
std::vector<nlohmann::json> eventsNamed(const std::vector<nlohmann::json>& trace,
                                        const std::string& event);

} // namespace playtest
