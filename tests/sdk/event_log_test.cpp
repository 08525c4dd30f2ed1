// The event log: its tables, the order of its rows, reopening, damaged files and many writers.
#include "sdk/event_log.h"

#include "engine/services_test_util.h"
#include "sdk/event_log_rows.h"
#include "sdk/values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

using testutil::EventLogRows;
using testutil::QuietLog;
using testutil::TempDir;

std::vector<std::string> columns(const std::filesystem::path& file, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::vector<std::string> out;
    sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))) + " " +
                      reinterpret_cast<const char*>(sqlite3_column_text(s, 2)) +
                      (sqlite3_column_int(s, 5) ? " PK" : ""));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

TEST(EventLog, CreatesTheThreeTablesWithTheirColumns) {
    TempDir dir;
    {
        // The inner block destroys the log first, so the layout is read from a file its writer has
        // closed.
        sdk::EventLog log(dir.path());
        ASSERT_TRUE(log.isOpen());
        EXPECT_EQ(log.filePath(), dir / "events.db");
    }
    const auto file = dir / "events.db";
    // Comparing whole vectors pins the order of the columns as well as their names and types.
    EXPECT_EQ(columns(file, "events"),
              (std::vector<std::string>{"seq INTEGER PK", "at REAL", "backend TEXT", "name TEXT",
                                        "params TEXT"}));
    EXPECT_EQ(columns(file, "user_properties"),
              (std::vector<std::string>{"name TEXT PK", "value TEXT", "at REAL"}));
    EXPECT_EQ(columns(file, "calls"),
              (std::vector<std::string>{"seq INTEGER PK", "at REAL", "sdk TEXT", "call TEXT",
                                        "args TEXT"}));
}

// Events and calls draw their seq from one counter: the call between the two events takes 2, so
// the second event is 3. Properties have no seq; their table is keyed by name.
TEST(EventLog, RowsOfBothTablesFollowTheOrderOfTheCalls) {
    TempDir dir;
    sdk::EventLog log(dir.path());
    // An empty third argument is stored as NULL, which the row reader turns into "null". The name
    // must come back with its space and hyphen unchanged.
    EXPECT_TRUE(log.event("engine", "a b-c", {}));
    EXPECT_TRUE(log.call("mediation", "init", R"({"units":["INTERSTITIAL"]})"));
    EXPECT_TRUE(log.event("analytics", "a_b_c", sdk::toJson(sdk::ParamMap{{"k", 5}})));
    log.userProperty("fullads_show", "1");
    log.userProperty("fullads_show", "2");
    // Records are queued for a writer thread, so the flush must come before a second connection
    // reads the file.
    log.flush();

    EventLogRows rows(log.filePath());
    auto events = rows.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].seq, 1);
    EXPECT_EQ(events[1].seq, 3);
    EXPECT_EQ(events[0].backend, "engine");
    EXPECT_EQ(events[0].name, "a b-c");
    EXPECT_EQ(events[0].params, "null");
    EXPECT_EQ(events[1].params, R"({"k":5})");
    auto calls = rows.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].seq, 2);
    EXPECT_EQ(calls[0].call, "init");
    auto props = rows.properties();
    ASSERT_EQ(props.size(), 1u); // the latest value only
    EXPECT_EQ(props[0].value, "2");
    // Counts writes and not rows left: two events, one call and two property writes make 5, though
    // the second property write replaced the first.
    EXPECT_EQ(log.written(), 5u);
}

TEST(EventLog, ReopeningTrimsTheOldestRowsAndKeepsEveryQueuedOne) {
    TempDir dir;
    constexpr int kMore = 300;
    {
        sdk::EventLog log(dir.path());
        // Overfills both tables by kMore rows, since the limit holds for each table by itself.
        for (int i = 0; i < sdk::EventLog::kMaxRows + kMore; ++i) {
            log.event("engine", "old " + std::to_string(i), {});
            log.call("ads", "old " + std::to_string(i), {});
        }
    } // the destructor writes every queued record
    sdk::EventLog log(dir.path());
    // Queued right after opening: written after the trim, none lost.
    for (int i = 0; i < 10; ++i)
        log.event("engine", "new " + std::to_string(i), {});
    log.flush();
    EventLogRows rows(log.filePath());
    const auto events = rows.events("engine");
    // The trim belongs to opening and not to each insert, so the ten new events stand on top of
    // the kMaxRows kept ones. Of the old events, 0 to 299 are gone and "old 300" is now first.
    ASSERT_EQ(events.size(), static_cast<size_t>(sdk::EventLog::kMaxRows + 10));
    EXPECT_EQ(events.front().name, "old " + std::to_string(kMore)); // the oldest went first
    EXPECT_EQ(events.back().name, "new 9");
    EXPECT_EQ(rows.calls().size(), static_cast<size_t>(sdk::EventLog::kMaxRows));
}

// The next seq must follow the largest in both tables. Here events ends at 1 and calls at 2; going
// by events alone would give 2 again, where 3 is expected.
TEST(EventLog, ReopeningGoesOnFromTheLargestSeq) {
    TempDir dir;
    {
        sdk::EventLog log(dir.path());
        log.event("engine", "first", {});
        log.call("attribution", "init", {});
    }
    sdk::EventLog log(dir.path());
    log.event("engine", "second", {});
    log.flush();
    EventLogRows rows(log.filePath());
    const auto events = rows.events("engine");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "first");
    EXPECT_EQ(events[1].name, "second");
    EXPECT_EQ(events[1].seq, 3); // after the call's 2
    EXPECT_EQ(rows.calls()[0].seq, 2);
}

TEST(EventLog, ADamagedFileIsMovedAsideAndANewLogStarts) {
    TempDir dir;
    // 4096 bytes of 'x' lack the SQLite header, so the file exists but cannot be read as a
    // database.
    testutil::writeFile(dir / "events.db", std::string(4096, 'x'));
    QuietLog quiet;
    // Must exist before the log is made, because the error is reported while the log opens.
    testutil::ErrorLines errors;
    sdk::EventLog log(dir.path());
    ASSERT_TRUE(log.isOpen());
    auto lines = errors.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("moved aside"), std::string::npos);
    // The end of the new name varies, so the folder is searched by prefix; the count shows that
    // exactly one copy was set aside.
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("events.db.damaged-")) {
            ++aside;
            EXPECT_EQ(testutil::readFile(e.path()), std::string(4096, 'x')); // kept as it was
        }
    EXPECT_EQ(aside, 1);
    log.event("engine", "after", {});
    log.flush();
    EXPECT_EQ(EventLogRows(log.filePath()).names("engine"), std::vector<std::string>{"after"});
}

TEST(EventLog, AClosedLogDropsRecordsAndSaysSo) {
    // A log made without a folder has no file. The event is refused and counted once, and flush
    // must still return though there is nowhere to write.
    sdk::EventLog log;
    EXPECT_FALSE(log.isOpen());
    EXPECT_FALSE(log.event("engine", "x", {}));
    log.flush();
    EXPECT_EQ(log.dropped(), 1u);
}

TEST(EventLog, AFolderThatCannotHoldTheFileGivesOneError) {
    TempDir dir;
    // A regular file cannot contain events.db, so opening fails whatever the user's permissions
    // are.
    testutil::writeFile(dir / "blocker", "a file where the folder should be");
    QuietLog quiet;
    testutil::ErrorLines errors;
    sdk::EventLog log(dir / "blocker");
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(errors.take().size(), 1u);
}

// The rows of both tables by seq, with the writer and index each record was made with: its
// name (events) or args (calls) read "writer/index".
std::vector<std::pair<std::int64_t, std::string>> rowsBySeq(const std::filesystem::path& file) {
    EventLogRows rows(file);
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& e : rows.events())
        out.emplace_back(e.seq, e.name);
    for (const auto& c : rows.calls())
        out.emplace_back(c.seq, c.args);
    // Each query is ordered within its own table; sorting the pairs merges them by seq. A seq used
    // in both tables leaves two neighbours with the same number, which expectOneSequence then
    // notices.
    std::sort(out.begin(), out.end());
    return out;
}

// Every record of every writer is stored once, the seqs are 1 to n without a repeat, and each
// writer's records read in the order it made them.
void expectOneSequence(const std::filesystem::path& file, int writers, int each) {
    const auto rows = rowsBySeq(file);
    ASSERT_EQ(rows.size(), size_t(writers * each));
    // The index expected next from each writer. Rows "0/0", "1/0", "0/1" pass and leave {2, 1};
    // "0/1" ahead of "0/0" fails at once.
    std::vector<int> next(static_cast<size_t>(writers), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        // With the row count already checked, this finds both gaps and repeats: seqs 1, 2, 2 fail
        // at i = 2, where 3 is due.
        EXPECT_EQ(rows[i].first, static_cast<std::int64_t>(i + 1));
        const std::string& tag = rows[i].second;
        const size_t slash = tag.find('/');
        ASSERT_NE(slash, std::string::npos) << tag;
        const int w = std::stoi(tag.substr(0, slash));
        // Guards the index into next, so it has to stop the check and not just record a failure.
        ASSERT_TRUE(w >= 0 && w < writers) << tag;
        EXPECT_EQ(std::stoi(tag.substr(slash + 1)), next[static_cast<size_t>(w)]++) << tag;
    }
}

std::string tag(int writer, int index) {
    return std::to_string(writer) + "/" + std::to_string(index);
}

TEST(EventLog, WritersOnManyThreadsLoseNothingAndShareOneSequence) {
    TempDir dir;
    sdk::EventLog log(dir.path());
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                i % 2 ? log.call("mediation", "c", tag(t, i)) : log.event("engine", tag(t, i), {});
        });
    for (auto& th : threads)
        th.join();
    log.flush();
    expectOneSequence(log.filePath(), kThreads, kEach);
    EXPECT_EQ(log.dropped(), 0u);
}

TEST(EventLog, TwoLogsWritingOneFileTakeEachSeqOnce) {
    // Two logs on one folder write as two processes do: each has its own connection and
    // writer thread, and neither knows the other's numbers.
    TempDir dir;
    constexpr int kEach = 600;
    {
        // Both logs close at the end of this block, before the sequence is checked.
        sdk::EventLog first(dir.path()), second(dir.path());
        std::thread a([&] {
            for (int i = 0; i < kEach; ++i) {
                first.event("engine", tag(0, i), {});
                if (i % 50 == 0) first.flush(); // many batches, interleaved with the other's
            }
        });
        std::thread b([&] {
            for (int i = 0; i < kEach; ++i) {
                i % 3 ? second.event("analytics", tag(1, i), {})
                      : second.call("attribution", "c", tag(1, i));
                // Flushing at a different interval from the first log's 50 keeps the two from
                // batching in step.
                if (i % 40 == 0) second.flush();
            }
        });
        a.join();
        b.join();
        first.flush();
        second.flush();
        EXPECT_EQ(first.dropped() + second.dropped(), 0u);
        // Each log counts its own writes, so the sum must be 2 * 600 = 1200, the same number of
        // rows the file is checked for below.
        EXPECT_EQ(first.written() + second.written(), size_t(2 * kEach));
    }
    expectOneSequence(dir / "events.db", 2, kEach);
}

TEST(EventLog, AFailedWriteNamesTheDatabasesOwnReason) {
    QuietLog quiet;
    testutil::LogCapture log;
    TempDir dir;
    sdk::EventLog events(dir.path());
    events.event("engine", "first", {});
    // Puts "first" in the file before the trigger exists, and leaves "second" alone in its batch,
    // which is why the message says 1 of 1.
    events.flush();
    // Another connection makes the file refuse new events.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "events.db").c_str(), &other), SQLITE_OK);
    // A trigger is part of the database file, so it also binds the log's open connection after
    // this one closes. The text given to RAISE becomes SQLite's error message, which the log has
    // to pass on.
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuse BEFORE INSERT ON events BEGIN"
                           " SELECT RAISE(ABORT, 'no more events here'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    events.event("engine", "second", {});
    events.flush();
    EXPECT_EQ(events.dropped(), 1u);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Event log write failed (1 of 1 records lost): no more events here"}));
    EXPECT_EQ(EventLogRows(dir / "events.db").names("engine"), std::vector<std::string>{"first"});
}

} // namespace
