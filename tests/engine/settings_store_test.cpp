// Settings store: persistence across reopen, durability against a killed writer, damaged files,
// and reads of a key stored under another type.
#include "engine/settings_store.h"

#include "services_test_util.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>

using engine::SettingsStore;
using testutil::ErrorLines;
using testutil::TempDir;

namespace {

std::vector<std::filesystem::path> brokenFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(".broken-") != std::string::npos)
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(SettingsStore, ValuesSurviveCloseAndReopen) {
    TempDir dir;
    ErrorLines errors;
    const std::string withNul("a\0b", 3);
    const std::string hostileKey = "k'); DROP TABLE settings; --";
    {
        SettingsStore store(dir.path());
        ASSERT_TRUE(store.isOpen());
        EXPECT_TRUE(store.setInt("zero", 0));
        EXPECT_TRUE(store.setInt("min", INT_MIN));
        EXPECT_TRUE(store.setInt("max", INT_MAX));
        EXPECT_TRUE(store.setFloat("half", 1.5f));
        EXPECT_TRUE(store.setFloat("tiny", 1e-38f));
        EXPECT_TRUE(store.setFloat("inf", std::numeric_limits<float>::infinity()));
        EXPECT_TRUE(store.setFloat("nan", std::numeric_limits<float>::quiet_NaN()));
        EXPECT_TRUE(store.setString("empty", ""));
        EXPECT_TRUE(store.setString("utf8", "Ünïcødé ♫"));
        EXPECT_TRUE(store.setString("nul", withNul));
        EXPECT_TRUE(store.setString(hostileKey, "x"));
        EXPECT_TRUE(store.setString("", "empty key"));
        EXPECT_TRUE(store.setInt("replaced", 1));
        EXPECT_TRUE(store.setInt("replaced", 2));
    }
    SettingsStore store(dir.path());
    EXPECT_EQ(store.getInt("zero", 9), 0);
    EXPECT_EQ(store.getInt("min"), INT_MIN);
    EXPECT_EQ(store.getInt("max"), INT_MAX);
    EXPECT_EQ(store.getFloat("half"), 1.5f);
    EXPECT_EQ(store.getFloat("tiny"), 1e-38f);
    EXPECT_EQ(store.getFloat("inf"), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(store.getFloat("nan", 3.0f)));
    EXPECT_TRUE(store.hasKey("empty"));
    EXPECT_EQ(store.getString("empty", "default"), "");
    EXPECT_EQ(store.getString("utf8"), "Ünïcødé ♫");
    EXPECT_EQ(store.getString("nul"), withNul);
    EXPECT_EQ(store.getString(hostileKey), "x");
    EXPECT_EQ(store.getString(""), "empty key");
    EXPECT_EQ(store.getInt("replaced"), 2);
    EXPECT_TRUE(store.hasKey("half")); // the table is still there after the hostile key
}

TEST(SettingsStore, KeyOfAnotherTypeReadsAsDefault) {
    TempDir dir;
    SettingsStore store(dir.path());
    store.setString("text", "5");
    store.setInt("int", 5);
    store.setFloat("float", 2.5f);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(store.getInt("text", 7), 7);
        EXPECT_EQ(store.getFloat("text", 7.0f), 7.0f);
        EXPECT_EQ(store.getFloat("int", -1.0f), -1.0f);
        EXPECT_EQ(store.getString("int", "d"), "d");
        EXPECT_EQ(store.getInt("float", 3), 3);
        EXPECT_EQ(store.getString("float"), "");
        EXPECT_TRUE(store.hasKey("text") && store.hasKey("int") && store.hasKey("float"));
        store.open(dir.path()); // the types come back from the file as they were
    }
    // A write of another type replaces the value and its type.
    store.setInt("text", 11);
    EXPECT_EQ(store.getInt("text"), 11);
    EXPECT_EQ(store.getString("text", "gone"), "gone");
    store.open(dir.path());
    EXPECT_EQ(store.getInt("text"), 11);
}

TEST(SettingsStore, DeletesPersist) {
    TempDir dir;
    {
        SettingsStore store(dir.path());
        store.setInt("a", 1);
        store.setInt("b", 2);
        store.setString("c", "3");
        EXPECT_TRUE(store.deleteKey("a"));
        EXPECT_TRUE(store.deleteKey("missing"));
        EXPECT_FALSE(store.hasKey("a"));
    }
    {
        SettingsStore store(dir.path());
        EXPECT_FALSE(store.hasKey("a"));
        EXPECT_EQ(store.getInt("b"), 2);
        EXPECT_TRUE(store.deleteAll());
        EXPECT_FALSE(store.hasKey("b"));
        store.setInt("after", 4); // the store keeps working after deleting everything
    }
    SettingsStore store(dir.path());
    EXPECT_FALSE(store.hasKey("b"));
    EXPECT_FALSE(store.hasKey("c"));
    EXPECT_EQ(store.getInt("after"), 4);
}

// A child process writes as fast as it can and reports every write that has returned; it is
// killed with SIGKILL in the middle of the burst. Every reported write must be in the file.
TEST(SettingsStore, KilledWriterLosesNoReturnedWrite) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        SettingsStore store(dir.path());
        for (int i = 0; i < 1'000'000; ++i) { // bounded, so a lost parent cannot leave it running
            const bool ok = store.setInt("k" + std::to_string(i), i) &&
                            store.setString("s" + std::to_string(i % 50), std::to_string(i)) &&
                            store.setInt("counter", i);
            if (!ok || write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    std::vector<int> reported;
    auto readSome = [&](int timeoutMs) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        int buf[256];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) return false;
        // Whole ints only: a write of 4 bytes to a pipe is atomic.
        reported.insert(reported.end(), buf, buf + n / static_cast<ssize_t>(sizeof(int)));
        return true;
    };
    while (reported.size() < 400 && readSome(10'000)) {
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (readSome(1000)) {
    }
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    ASSERT_GE(reported.size(), 400u);

    SettingsStore store(dir.path());
    for (size_t n = 0; n < reported.size(); ++n) {
        const int i = reported[n];
        ASSERT_EQ(i, static_cast<int>(n));
        ASSERT_EQ(store.getInt("k" + std::to_string(i), -1), i) << "lost write " << i;
    }
    const int last = reported.back();
    EXPECT_GE(store.getInt("counter", -1), last);
    EXPECT_GE(std::stoi(store.getString("s" + std::to_string(last % 50), "-1")), last);
}

// Each case writes a file that cannot serve as the store. The store must keep the bytes aside,
// log one error, start empty and go on working.
TEST(SettingsStore, DamagedFileIsMovedAsideAndStoreStartsEmpty) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& file)> damage;
    };
    const std::vector<Case> cases = {
        {"plain text", [](const auto& f) { testutil::writeFile(f, "not a database at all\n"); }},
        {"garbage header",
         [](const auto& f) {
             std::string bytes = testutil::readFile(f);
             for (size_t i = 0; i < 100; ++i)
                 bytes[i] = static_cast<char>(0xA5 ^ i);
             testutil::writeFile(f, bytes);
         }},
        {"damaged table page",
         [](const auto& f) {
             std::string bytes = testutil::readFile(f);
             ASSERT_GT(bytes.size(), 3 * 4096u);
             for (size_t i = 4096; i < 3 * 4096; ++i)
                 bytes[i] = static_cast<char>(i * 31);
             testutil::writeFile(f, bytes);
         }},
        {"foreign database",
         [](const auto& f) {
             std::filesystem::remove(f);
             // A valid SQLite file whose "settings" table has another shape.
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(db,
                                    "CREATE TABLE settings(name TEXT, data BLOB);"
                                    "INSERT INTO settings VALUES(1, 2);",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / SettingsStore::kFileName;
        {
            SettingsStore store(dir.path());
            for (int i = 0; i < 300; ++i)
                store.setString("key" + std::to_string(i), std::string(40, 'v'));
        }
        c.damage(file);
        const std::string damaged = testutil::readFile(file);

        ErrorLines errors;
        SettingsStore store(dir.path());
        const auto lines = errors.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("moved it to"), std::string::npos) << lines[0];
        EXPECT_TRUE(store.isOpen());
        EXPECT_FALSE(store.hasKey("key0"));

        const auto aside = brokenFiles(dir.path()); // the file, then its -shm and -wal if any
        ASSERT_GE(aside.size(), 1u);
        EXPECT_TRUE(testutil::readFile(aside[0]) == damaged) << "the moved file differs";

        EXPECT_TRUE(store.setInt("fresh", 1));
        store.close();
        SettingsStore again(dir.path());
        EXPECT_EQ(again.getInt("fresh"), 1);
        EXPECT_TRUE(errors.take().empty());
    }
}

TEST(SettingsStore, WalAndShmCompanionsAreMovedWithTheFile) {
    TempDir dir;
    const auto file = dir / SettingsStore::kFileName;
    testutil::writeFile(file, "junk");
    testutil::writeFile(dir / "settings.db-wal", "wal junk");
    testutil::writeFile(dir / "settings.db-shm", "shm junk");
    ErrorLines errors;
    SettingsStore store(dir.path());
    EXPECT_EQ(errors.take().size(), 1u);
    const auto aside = brokenFiles(dir.path());
    ASSERT_EQ(aside.size(), 3u);
    EXPECT_EQ(testutil::readFile(aside[0]), "junk");
    // The -shm file is only SQLite's index of the log, rebuilt on open; the log itself is kept.
    EXPECT_EQ(aside[1].string(), aside[0].string() + "-shm");
    EXPECT_EQ(testutil::readFile(aside[2].string()), "wal junk");
    EXPECT_TRUE(store.setInt("x", 1));

    // A second damaged file gets its own name; the first one is kept.
    store.close();
    testutil::writeFile(file, "junk again");
    SettingsStore second(dir.path());
    EXPECT_EQ(errors.take().size(), 1u);
    EXPECT_EQ(brokenFiles(dir.path()).size(), 4u);
}

TEST(SettingsStore, EmptyFileIsAnEmptyStoreNotDamage) {
    TempDir dir;
    testutil::writeFile(dir / SettingsStore::kFileName, "");
    ErrorLines errors;
    SettingsStore store(dir.path());
    EXPECT_TRUE(store.isOpen());
    EXPECT_TRUE(store.setInt("a", 1));
    EXPECT_TRUE(brokenFiles(dir.path()).empty());
}

TEST(SettingsStore, UnusableFolderKeepsValuesInMemoryOnly) {
    TempDir dir;
    testutil::writeFile(dir / "file", "a file where a folder should be");
    ErrorLines errors;
    SettingsStore store(dir / "file" / "sub");
    EXPECT_EQ(errors.take().size(), 1u);
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.setInt("a", 3)); // not committed ...
    EXPECT_EQ(store.getInt("a"), 3);    // ... but served for this run
    EXPECT_TRUE(testutil::readFile(dir / "file").size() > 0);
}

// A store that could read but not write would lose every value of the run; it is refused at
// open, with the reason, and the stored values stay in the file.
TEST(SettingsStore, AFileThatCannotBeWrittenIsRefusedAtOpen) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& file)> spoil;
        bool needsNonRoot; // permission bits do not stop the superuser
    };
    const Case cases[] = {
        {"a folder where the shared-memory file goes",
         [](const std::filesystem::path& file) {
             std::filesystem::create_directory(file.string() + "-shm");
         },
         false},
        {"a read-only file",
         [](const std::filesystem::path& file) {
             std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0) continue;
        TempDir dir;
        const auto file = dir / SettingsStore::kFileName;
        {
            SettingsStore store(dir.path());
            ASSERT_TRUE(store.setInt("highscore", 70));
        }
        c.spoil(file);
        ErrorLines errors;
        SettingsStore store(dir.path());
        EXPECT_FALSE(store.isOpen());
        const auto lines = errors.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Settings store: cannot open " + file.string() +
                                     ": it cannot be written (",
                                 0),
                  0u)
            << lines[0];
        EXPECT_FALSE(store.setInt("highscore", 65)); // refused, not half stored
        std::filesystem::remove_all(file.string() + "-shm");
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        EXPECT_EQ(SettingsStore(dir.path()).getInt("highscore"), 70);
    }
}

// A listing reads the store without changing its folder: no file made, moved or written, every
// committed value seen (also one still in the write-ahead log of a store open elsewhere), and
// later writes kept in memory only.
TEST(SettingsStore, ReadingOnlyChangesNothingAndSeesEveryCommittedValue) {
    auto contents = [](const std::filesystem::path& folder) {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            // The shared-memory index is SQLite's own, rewritten by every reader: only whether
            // it is there counts.
            const std::string name = e.path().filename().string();
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes = e.is_regular_file()
                                          ? std::string(std::istreambuf_iterator<char>(in), {})
                                          : "a folder";
            out[name] = name.ends_with("-shm") && e.is_regular_file()
                            ? "shared memory"
                            : std::to_string(std::hash<std::string>{}(bytes));
        }
        return out;
    };
    std::string why;
    {
        TempDir empty;
        SettingsStore store;
        EXPECT_TRUE(store.openForReading(empty.path(), why)) << why;
        EXPECT_EQ(store.getInt("highscore", -1), -1);
        EXPECT_TRUE(contents(empty.path()).empty());
    }
    TempDir dir;
    const auto file = dir / SettingsStore::kFileName;
    {
        SettingsStore writer(dir.path());
        ASSERT_TRUE(writer.setInt("highscore", 70));
        ASSERT_TRUE(writer.setString("name", "Ada"));
        // While the writer is open the values may lie in its write-ahead log only.
        const auto before = contents(dir.path());
        SettingsStore reader;
        ASSERT_TRUE(reader.openForReading(dir.path(), why)) << why;
        EXPECT_EQ(reader.getInt("highscore"), 70);
        EXPECT_EQ(reader.getString("name"), "Ada");
        EXPECT_FALSE(reader.isOpen());
        EXPECT_EQ(contents(dir.path()), before);
    }
    // Where the shared-memory file cannot be made (as in a read-only folder), the main file is
    // read as it is.
    std::filesystem::create_directory(file.string() + "-shm");
    const auto before = contents(dir.path());
    ErrorLines errors;
    SettingsStore reader;
    ASSERT_TRUE(reader.openForReading(dir.path(), why)) << why;
    EXPECT_EQ(reader.getInt("highscore"), 70);
    EXPECT_FALSE(reader.setInt("highscore", 90)); // memory only
    EXPECT_EQ(reader.getInt("highscore"), 90);
    EXPECT_EQ(contents(dir.path()), before);
    EXPECT_TRUE(errors.take().empty());
    // A file that is not a database is named, not moved aside.
    std::filesystem::remove(file.string() + "-shm");
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); }
    const auto spoiled = contents(dir.path());
    EXPECT_FALSE(reader.openForReading(dir.path(), why));
    EXPECT_NE(why.find("cannot read " + file.string() + ": "), std::string::npos) << why;
    EXPECT_EQ(contents(dir.path()), spoiled);
}

// A batch's writes land in one commit: a writer killed inside it leaves none of them, one that
// ends it leaves all of them, and reads see them at once either way.
TEST(SettingsStore, ABatchCommitsItsWritesTogether) {
    TempDir dir;
    ErrorLines errors;
    const auto writeThenMaybeDie = [&](bool die) {
        const pid_t pid = fork();
        if (pid == 0) {
            SettingsStore store(dir.path());
            {
                SettingsStore::Batch outer(store);
                SettingsStore::Batch inner(store); // nested: only the outer one commits
                for (int i = 0; i < 1000; ++i)
                    store.setInt("row" + std::to_string(i), i);
                if (store.getInt("row999") != 999) _exit(3);
                if (die) kill(getpid(), SIGKILL);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    };
    const int killed = writeThenMaybeDie(true);
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_FALSE(SettingsStore(dir.path()).hasKey("row0"));
    EXPECT_EQ(writeThenMaybeDie(false), 0);
    SettingsStore reader(dir.path());
    EXPECT_EQ(reader.getInt("row0", -1), 0);
    EXPECT_EQ(reader.getInt("row999", -1), 999);
}

TEST(SettingsStore, ProcessWideStoreReopensOnAnotherFolder) {
    TempDir dir;
    engine::settings().open(dir.path());
    ASSERT_EQ(engine::settings().filePath(), dir / SettingsStore::kFileName);
    engine::settings().setInt("musicplay", 3);
    SettingsStore reader(dir.path());
    EXPECT_EQ(reader.getInt("musicplay"), 3);
    engine::settings().close();
}
