// The event log: its tables, the order of its rows, reopening, damaged files and many writers.
#include "sdk/event_log.h"

#include "engine/services_test_util.h"
#include "sdk/event_log_rows.h"
#include "sdk/values.h"

#include <gtest/gtest.h>

#include <set>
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
        sdk::EventLog log(dir.path());
        ASSERT_TRUE(log.isOpen());
        EXPECT_EQ(log.filePath(), dir / "events.db");
    }
    const auto file = dir / "events.db";
    EXPECT_EQ(columns(file, "events"),
              (std::vector<std::string>{"seq INTEGER PK", "at REAL", "backend TEXT", "name TEXT",
                                        "params TEXT"}));
    EXPECT_EQ(columns(file, "user_properties"),
              (std::vector<std::string>{"name TEXT PK", "value TEXT", "at REAL"}));
    EXPECT_EQ(columns(file, "calls"),
              (std::vector<std::string>{"seq INTEGER PK", "at REAL", "sdk TEXT", "call TEXT",
                                        "args TEXT"}));
}

TEST(EventLog, RowsOfBothTablesFollowTheOrderOfTheCalls) {
    TempDir dir;
    sdk::EventLog log(dir.path());
    const auto s1 = log.event("engine", "a b-c", {});
    const auto s2 = log.call("mediation", "init", R"({"units":["INTERSTITIAL"]})");
    const auto s3 = log.event("analytics", "a_b_c", sdk::toJson(sdk::ParamMap{{"k", 5}}));
    log.userProperty("fullads_show", "1");
    log.userProperty("fullads_show", "2");
    log.flush();
    EXPECT_LT(s1, s2);
    EXPECT_LT(s2, s3);

    EventLogRows rows(log.filePath());
    auto events = rows.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].seq, s1);
    EXPECT_EQ(events[0].backend, "engine");
    EXPECT_EQ(events[0].name, "a b-c");
    EXPECT_EQ(events[0].params, "null");
    EXPECT_EQ(events[1].params, R"({"k":5})");
    auto calls = rows.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].seq, s2);
    EXPECT_EQ(calls[0].call, "init");
    auto props = rows.properties();
    ASSERT_EQ(props.size(), 1u); // the latest value only
    EXPECT_EQ(props[0].value, "2");
    EXPECT_EQ(log.written(), 5u);
}

TEST(EventLog, ReopeningGoesOnFromTheLargestSeq) {
    TempDir dir;
    std::int64_t last = 0;
    {
        sdk::EventLog log(dir.path());
        log.event("engine", "first", {});
        last = log.call("attribution", "init", {});
    }
    sdk::EventLog log(dir.path());
    EXPECT_EQ(log.event("engine", "second", {}), last + 1);
    log.flush();
    EventLogRows rows(log.filePath());
    EXPECT_EQ(rows.names("engine"), (std::vector<std::string>{"first", "second"}));
}

TEST(EventLog, ADamagedFileIsMovedAsideAndANewLogStarts) {
    TempDir dir;
    testutil::writeFile(dir / "events.db", std::string(4096, 'x'));
    QuietLog quiet;
    testutil::ErrorLines errors;
    sdk::EventLog log(dir.path());
    ASSERT_TRUE(log.isOpen());
    auto lines = errors.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("moved aside"), std::string::npos);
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
    sdk::EventLog log;
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(log.event("engine", "x", {}), 0);
    log.flush();
    EXPECT_EQ(log.dropped(), 1u);
}

TEST(EventLog, AFolderThatCannotHoldTheFileGivesOneError) {
    TempDir dir;
    testutil::writeFile(dir / "blocker", "a file where the folder should be");
    QuietLog quiet;
    testutil::ErrorLines errors;
    sdk::EventLog log(dir / "blocker");
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(errors.take().size(), 1u);
}

TEST(EventLog, WritersOnManyThreadsLoseNothingAndShareOneSequence) {
    TempDir dir;
    sdk::EventLog log(dir.path());
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    std::vector<std::vector<std::int64_t>> seqs(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                seqs[t].push_back(i % 2 ? log.call("mediation", "c", {})
                                        : log.event("engine", std::to_string(t), {}));
        });
    for (auto& th : threads)
        th.join();
    log.flush();
    std::set<std::int64_t> all;
    for (auto& v : seqs) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())); // each thread's calls in its order
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
    EventLogRows rows(log.filePath());
    EXPECT_EQ(rows.events().size() + rows.calls().size(), size_t(kThreads * kEach));
    EXPECT_EQ(log.dropped(), 0u);
}

TEST(EventLog, AFailedWriteNamesTheDatabasesOwnReason) {
    QuietLog quiet;
    testutil::LogCapture log;
    TempDir dir;
    sdk::EventLog events(dir.path());
    events.event("engine", "first", {});
    events.flush();
    // Another writer takes the next sequence number behind the log's back.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "events.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO events(seq, name) VALUES(2, 'other')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    events.event("engine", "second", {});
    events.flush();
    EXPECT_EQ(events.dropped(), 1u);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Event log write failed (1 of 1 records lost): UNIQUE constraint failed: "
                  "events.seq"}));
}

} // namespace
