// Child-process runner for the end-to-end tests of the headless game.
#include "program_runner.h"

#include "engine/services_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace playtest {

// Forks and execs the program with its output redirected to files, then waits for it and loads
// those files; the trace readers turn JSON lines into events and pick them by name. Start and wait
// share only the process id, folder and name, so both calls must be given the same folder and
// name.
std::filesystem::path pitchrunPath() {
    const char* dir = std::getenv("PITCHRUN_BIN_DIR");
    EXPECT_NE(dir, nullptr) << "PITCHRUN_BIN_DIR is not set (run the tests through ctest)";
    return std::filesystem::path(dir ? dir : ".") / "pitchrun";
}

ProgramRun runPitchrun(const std::vector<std::string>& args, const std::filesystem::path& workDir) {
    return waitPitchrun(startPitchrun(args, workDir, "std"), workDir, "std");
}

int startPitchrun(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                  const std::string& name) {
    const std::filesystem::path program = pitchrunPath();
    const std::filesystem::path outFile = workDir / (name + "out.txt"),
                                errFile = workDir / (name + "err.txt");
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    // These pointers refer into the strings of argv, so argv must be complete before this loop and
    // stay unchanged until execv.
    for (auto& a : argv)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stdio flushing that the child inherited from the test
        // process; 126 here, or 127 after a failed execv, reaches the parent as the exit code.
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    EXPECT_GT(pid, 0) << "fork failed";
    return pid > 0 ? pid : 0;
}

ProgramRun waitPitchrun(int pid, const std::filesystem::path& workDir, const std::string& name) {
    ProgramRun run;
    // waitpid with 0 would wait for any child in the process group, so a failed start keeps
    // exitCode at -1.
    if (pid <= 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    // Signal 11, for example, gives 139.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = testutil::readFile(workDir / (name + "out.txt"));
    run.err = testutil::readFile(workDir / (name + "err.txt"));
    return run;
}

std::vector<nlohmann::json> readTrace(const std::filesystem::path& file) {
    std::vector<nlohmann::json> events;
    std::ifstream in(file);
    EXPECT_TRUE(in.good()) << "no trace at " << file;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        // With exceptions off, a bad line yields a discarded value, so reading continues after the
        // failure is recorded.
        auto j = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << "trace line " << number << " is not JSON: " << line;
        if (!j.is_discarded()) events.push_back(std::move(j));
    }
    return events;
}

std::vector<nlohmann::json> eventsNamed(const std::vector<nlohmann::json>& trace,
                                        const std::string& event) {
    std::vector<nlohmann::json> out;
    // An object without an "event" key counts as "".
    for (const auto& e : trace)
        if (e.value("event", "") == event) out.push_back(e);
    return out;
}

} // namespace playtest
