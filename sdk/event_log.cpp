// The event log's SQLite side: one connection owned by the writer thread after opening, prepared
// statements, and one transaction per batch of queued records.
#include "sdk/event_log.h"

#include "engine/log.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace sdk {
namespace {

enum class Kind : std::uint8_t { Event, Call, Property };

struct Record {
    Kind kind;
    double at;
    std::string a, b, c; // backend/sdk, name/call, params/args; name, value for a property
};

double wallClockSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

constexpr const char* kSchema = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS events(seq INTEGER PRIMARY KEY, at REAL, backend TEXT, name TEXT, params TEXT);
CREATE TABLE IF NOT EXISTS user_properties(name TEXT PRIMARY KEY, value TEXT, at REAL);
CREATE TABLE IF NOT EXISTS calls(seq INTEGER PRIMARY KEY, at REAL, sdk TEXT, call TEXT, args TEXT);
)sql";

bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

void bindText(sqlite3_stmt* s, int index, const std::string& text) {
    if (text.empty())
        sqlite3_bind_null(s, index);
    else
        sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Renames a damaged file and its WAL companions so a fresh one can start; keeps their bytes.
void moveAside(const std::filesystem::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path from = file.string() + suffix;
        std::error_code ec;
        if (std::filesystem::exists(from, ec))
            std::filesystem::rename(from, file.string() + ".damaged-" + stamp + suffix, ec);
    }
}

} // namespace

struct EventLog::Impl {
    mutable std::mutex mutex; // guards everything below except the atomics and the statements
    std::condition_variable wake;
    std::condition_variable progress;
    std::vector<Record> queue;
    std::uint64_t made = 0;      // records queued since open
    std::uint64_t processed = 0; // records the writer has finished with
    bool stopping = false;
    bool accepting = false;
    std::filesystem::path file;
    std::thread writer;

    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> dropped{0};

    // Used by the writer thread only (and by open/close while no writer runs).
    sqlite3* db = nullptr;
    sqlite3_stmt* insertEvent = nullptr;
    sqlite3_stmt* insertCall = nullptr;
    sqlite3_stmt* upsertProperty = nullptr;
    sqlite3_stmt* largestSeq = nullptr;
    bool failing = false; // the last write failed; logged once until a write succeeds again

    ~Impl() { stop(); }

    int openDb(const std::filesystem::path& path, std::string& error) {
        int rc =
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            char* msg = nullptr;
            rc = sqlite3_exec(db, kSchema, nullptr, nullptr, &msg);
            if (msg) {
                error = msg;
                sqlite3_free(msg);
            }
        } else {
            error = db ? sqlite3_errmsg(db) : "out of memory";
        }
        if (rc == SQLITE_OK) rc = prepare(error);
        if (rc == SQLITE_OK) trim();
        if (rc != SQLITE_OK) closeDb();
        return rc;
    }

    // Deletes the oldest rows beyond the newest kMaxRows of each table. A failure (a full disk)
    // keeps the rows and is logged: the log then only grows for this session.
    void trim() {
        const std::string keep = std::to_string(kMaxRows);
        const std::string sql =
            "DELETE FROM events WHERE seq <= (SELECT seq FROM events ORDER BY seq DESC LIMIT 1 "
            "OFFSET " +
            keep +
            ");"
            "DELETE FROM calls WHERE seq <= (SELECT seq FROM calls ORDER BY seq DESC LIMIT 1 "
            "OFFSET " +
            keep + ");";
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK)
            engine::logWarning(std::string("Event log: its oldest rows could not be trimmed (") +
                               (msg ? msg : "unknown error") + ")");
        sqlite3_free(msg);
    }

    int prepare(std::string& error) {
        const std::pair<sqlite3_stmt**, const char*> statements[] = {
            {&insertEvent, "INSERT INTO events(seq, at, backend, name, params) VALUES(?,?,?,?,?)"},
            {&insertCall, "INSERT INTO calls(seq, at, sdk, call, args) VALUES(?,?,?,?,?)"},
            {&upsertProperty,
             "INSERT INTO user_properties(name, value, at) VALUES(?,?,?) "
             "ON CONFLICT(name) DO UPDATE SET value=excluded.value, at=excluded.at"},
            {&largestSeq, "SELECT max(coalesce((SELECT max(seq) FROM events), 0),"
                          " coalesce((SELECT max(seq) FROM calls), 0))"},
        };
        for (auto [stmt, sql] : statements) {
            int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
            if (rc != SQLITE_OK) {
                error = sqlite3_errmsg(db);
                return rc;
            }
        }
        return SQLITE_OK;
    }

    void closeDb() {
        for (sqlite3_stmt** s : {&insertEvent, &insertCall, &upsertProperty, &largestSeq}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    bool start(const std::filesystem::path& folder) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::filesystem::path path = folder / kFileName;
        std::string error;
        int rc = openDb(path, error);
        if (isDamage(rc)) {
            moveAside(path);
            engine::logError("Event log " + path.string() +
                             " is damaged; it was moved aside and a new log started (" + error +
                             ")");
            error.clear();
            rc = openDb(path, error);
        }
        if (rc != SQLITE_OK) {
            engine::logError("Event log " + path.string() + " could not be opened: " + error);
            return false;
        }
        std::lock_guard lock(mutex);
        file = path;
        made = processed = 0;
        stopping = false;
        accepting = true;
        failing = false;
        writer = std::thread([this] { run(); });
        return true;
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            if (!writer.joinable()) return;
            accepting = false;
            stopping = true;
        }
        wake.notify_one();
        writer.join();
        closeDb();
        std::lock_guard lock(mutex);
        file.clear();
    }

    bool enqueue(Kind kind, std::string_view a, std::string_view b, std::string c) {
        const double at = wallClockSeconds();
        {
            std::lock_guard lock(mutex);
            if (!accepting) {
                dropped.fetch_add(1, std::memory_order_relaxed);
                return false;
            }
            queue.push_back(Record{kind, at, std::string(a), std::string(b), std::move(c)});
            ++made;
        }
        wake.notify_one();
        return true;
    }

    void run() {
        std::vector<Record> batch;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty()) break; // stopping with nothing left
            batch.clear();
            batch.swap(queue); // the queue takes the previous batch's storage
            lock.unlock();
            write(batch);
            lock.lock();
            processed += batch.size();
            progress.notify_all();
        }
    }

    // The first failure's text of the batch being written: read before the statement is reset,
    // since a reset clears the connection's error to "not an error".
    std::string batchError;

    bool step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE && batchError.empty()) batchError = sqlite3_errmsg(db);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return rc == SQLITE_DONE;
    }

    bool exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        if (batchError.empty()) batchError = sqlite3_errmsg(db);
        return false;
    }

    // The next sequence number of the file, read inside the batch's transaction: whatever
    // another writer of the file committed before is counted, and none can commit in between.
    bool nextSeqOfFile(std::int64_t& seq) {
        const int rc = sqlite3_step(largestSeq);
        const bool ok = rc == SQLITE_ROW;
        if (ok)
            seq = sqlite3_column_int64(largestSeq, 0) + 1;
        else if (batchError.empty())
            batchError = sqlite3_errmsg(db);
        sqlite3_reset(largestSeq);
        return ok;
    }

    bool writeOne(const Record& r, std::int64_t& seq) {
        switch (r.kind) {
        case Kind::Event:
        case Kind::Call: {
            sqlite3_stmt* s = r.kind == Kind::Event ? insertEvent : insertCall;
            sqlite3_bind_int64(s, 1, seq);
            sqlite3_bind_double(s, 2, r.at);
            bindText(s, 3, r.a);
            bindText(s, 4, r.b);
            bindText(s, 5, r.c);
            if (!step(s)) return false;
            ++seq; // a record that failed leaves no gap
            return true;
        }
        case Kind::Property:
            sqlite3_bind_text(upsertProperty, 1, r.a.data(), static_cast<int>(r.a.size()),
                              SQLITE_STATIC);
            sqlite3_bind_text(upsertProperty, 2, r.c.data(), static_cast<int>(r.c.size()),
                              SQLITE_STATIC);
            sqlite3_bind_double(upsertProperty, 3, r.at);
            return step(upsertProperty);
        }
        return false;
    }

    void write(const std::vector<Record>& batch) {
        std::uint64_t ok = 0;
        batchError.clear();
        // IMMEDIATE takes the write lock up front (waiting out the busy timeout), so a batch is
        // never half written because a reader of the file upgraded first, and the sequence
        // numbers are taken under that lock: two writers of one file never take the same one.
        // Without the lock (another writer held it past the timeout) the batch is not written.
        std::int64_t seq = 0;
        if (exec("BEGIN IMMEDIATE")) {
            if (nextSeqOfFile(seq))
                for (const Record& r : batch)
                    if (writeOne(r, seq)) ++ok;
            if (ok == 0 || !exec("COMMIT")) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                ok = 0;
            }
        }
        written.fetch_add(ok, std::memory_order_relaxed);
        const std::uint64_t lost = batch.size() - ok;
        dropped.fetch_add(lost, std::memory_order_relaxed);
        if (lost && !failing)
            engine::logError("Event log write failed (" + std::to_string(lost) + " of " +
                             std::to_string(batch.size()) + " records lost): " + batchError);
        failing = lost != 0;
    }

    void flush() {
        std::unique_lock lock(mutex);
        const std::uint64_t target = made;
        progress.wait(lock, [&] { return processed >= target; });
    }
};

EventLog::EventLog() : impl_(std::make_unique<Impl>()) {}

EventLog::EventLog(const std::filesystem::path& folder) : EventLog() {
    open(folder);
}

EventLog::~EventLog() = default;

bool EventLog::open(const std::filesystem::path& folder) {
    impl_->stop();
    return impl_->start(folder);
}

void EventLog::close() {
    impl_->stop();
}

bool EventLog::isOpen() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepting;
}

std::filesystem::path EventLog::filePath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->file;
}

bool EventLog::event(std::string_view backend, std::string_view name, std::string params) {
    return impl_->enqueue(Kind::Event, backend, name, std::move(params));
}

bool EventLog::call(std::string_view sdk, std::string_view call, std::string args) {
    return impl_->enqueue(Kind::Call, sdk, call, std::move(args));
}

void EventLog::userProperty(std::string_view name, std::string_view value) {
    impl_->enqueue(Kind::Property, name, {}, std::string(value));
}

void EventLog::flush() {
    impl_->flush();
}

std::uint64_t EventLog::written() const {
    return impl_->written.load(std::memory_order_relaxed);
}

std::uint64_t EventLog::dropped() const {
    return impl_->dropped.load(std::memory_order_relaxed);
}

} // namespace sdk
