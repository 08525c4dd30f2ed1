// The stand-ins' event log: everything the game hands to an outside service, kept in SQLite as
// `events.db` in the data folder so a person can read it with the sqlite3 tool.
//
//   events(seq INTEGER PRIMARY KEY, at REAL, backend TEXT, name TEXT, params TEXT)
//       one row per event a back-end received ("engine", "analytics", "attribution"), the name
//       and parameters as that back-end received them (params a JSON object, or null)
//   user_properties(name TEXT PRIMARY KEY, value TEXT, at REAL)
//       the latest value of each user property
//   calls(seq INTEGER PRIMARY KEY, at REAL, sdk TEXT, call TEXT, args TEXT)
//       every other call made into a stand-in, its arguments as a JSON object
//
// `at` is the wall-clock time of the call in seconds since 1970. `seq` is one counter shared by
// `events` and `calls`, so the rows of both tables read in the order the calls were made. Each
// batch takes its numbers from the file inside its write transaction (one more than the largest
// stored), so it goes on from the largest value when the file is reopened, and another writer
// of the same file (a second process) cannot take a number twice: each writer's records keep
// their order, the writers' batches interleave.
//
// Records are queued and written by a writer thread in batched transactions, so the caller never
// waits on the disk. Recording is safe from any thread. A file that is not a database is moved
// aside (renamed, kept) with one error line and a new one is started.
//
// The file keeps a bounded size: on opening, the oldest rows of `events` and of `calls` beyond
// the newest kMaxRows of each are deleted (SQLite reuses their pages). Only rows already
// written are trimmed; the records still queued are written after the trim, none is lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace sdk {

class EventLog {
public:
    static constexpr const char* kFileName = "events.db";
    static constexpr int kMaxRows = 5000;

    EventLog(); // closed: records are counted as dropped
    explicit EventLog(const std::filesystem::path& folder);
    ~EventLog(); // writes every queued record, then closes
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Opening and closing belong to one thread (the frame thread); recording to any.
    // Opens folder/events.db (creating folder and tables); writes what was queued to the previous
    // file first. False, with one error line, when no file could be opened.
    bool open(const std::filesystem::path& folder);
    void close();
    bool isOpen() const;
    std::filesystem::path filePath() const;

    // Each returns whether the record was queued (false when the log is closed: it is counted
    // as dropped). Its seq is given when it is written. Empty params/args mean null.
    bool event(std::string_view backend, std::string_view name, std::string params);
    bool call(std::string_view sdk, std::string_view call, std::string args);
    void userProperty(std::string_view name, std::string_view value);

    // Blocks until every record made before the call is committed (or failed).
    void flush();

    std::uint64_t written() const; // records committed to the file
    std::uint64_t dropped() const; // records made while closed, or lost to a failed write

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sdk
