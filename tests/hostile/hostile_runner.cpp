// Child processes with a time limit, and folder snapshots.
#include "hostile/hostile_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace hostile {
namespace {

// Starts programs as child processes with their output sent to files, and tells which files of a
// folder changed. run() forks through spawn(), polls until the child ends or the limit passes,
// then reads the output back and deletes its temporary folder. start() returns right after the
// fork, so its caller must wait for the child. snapshot() and changed() work apart from these: the
// caller takes one snapshot before and one after and compares them.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
            const std::vector<std::string>& environment) {
    // execv wants writable char pointers, so they point into this copy, which must not be resized
    // afterwards.
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (auto& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group: a hang is killed with whatever it started
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int none = open("/dev/null", O_RDONLY);
        // 126 means the redirection failed and 127 below that the program could not be started.
        // _exit skips the exit handlers and buffers inherited from the test process.
        if (o < 0 || e < 0 || none < 0) _exit(126);
        dup2(none, 0);
        dup2(o, 1);
        dup2(e, 2);
        for (const std::string& entry : environment) {
            const auto eq = entry.find('=');
            const std::string name = entry.substr(0, eq);
            if (eq + 1 == entry.size())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    return pid;
}

} // namespace

fs::path program(const std::string& name) {
    const char* dir = std::getenv("PITCHRUN_BIN_DIR");
    EXPECT_NE(dir, nullptr) << "PITCHRUN_BIN_DIR is not set (run the tests through ctest)";
    return fs::path(dir ? dir : ".") / name;
}

Run run(const std::vector<std::string>& argv, double limitSeconds,
        const std::vector<std::string>& environment) {
    char folder[] = "/tmp/pitchrun-hostile-run-XXXXXX";
    Run r;
    if (!mkdtemp(folder)) return r;
    const fs::path out = fs::path(folder) / "out", err = fs::path(folder) / "err";
    const pid_t pid = spawn(argv, out, err, environment);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child runs, so the loop can watch the clock between its 5 ms
        // sleeps.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > until) {
            r.hung = true;
            // The group goes first; the second kill covers a child that has not yet moved into its
            // own group. The wait that follows collects it.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    // After a hang the signal is our own SIGKILL, so it is not reported as the program's.
    if (WIFSIGNALED(status) && !r.hung) r.signal = WTERMSIG(status);
    r.out = readAll(out);
    r.err = readAll(err);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return r;
}

int start(const std::vector<std::string>& argv, const fs::path& outFile) {
    return spawn(argv, outFile, outFile.string() + ".err", {});
}

Snapshot snapshot(const fs::path& folder, const std::vector<std::string>& skip) {
    Snapshot s;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder, ec).string();
        bool skipped = false;
        for (const std::string& prefix : skip)
            skipped = skipped || name.rfind(prefix, 0) == 0;
        if (skipped) continue;
        struct stat st {};
        // lstat describes a link itself, and only regular files are opened below, so a FIFO or a
        // link to a device cannot block the snapshot.
        if (lstat(it->path().c_str(), &st) != 0) continue;
        std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
        if (S_ISREG(st.st_mode))
            entry += " " + std::to_string(std::hash<std::string>{}(readAll(it->path())));
        if (S_ISLNK(st.st_mode)) entry += " -> " + fs::read_symlink(it->path(), ec).string();
        s[name] = entry;
    }
    return s;
}

// Lists removed and altered names first, then new ones. The second loop takes only names absent
// before, so none appears twice.
std::vector<std::string> changed(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> out;
    for (const auto& [name, entry] : before) {
        const auto it = after.find(name);
        if (it == after.end() || it->second != entry) out.push_back(name);
    }
    for (const auto& [name, entry] : after)
        if (!before.count(name)) out.push_back(name);
    return out;
}

} // namespace hostile
