// The settings store on SQLite: one table of (key, type, value), every write in its own
// autocommit transaction through prepared statements, and an in-memory map that serves reads.
#include "engine/settings_store.h"

#include "engine/replace_file.h"

#include "engine/log.h"
#include "engine/platform.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <variant>

namespace engine {
namespace {

// Stored type codes; a key holds exactly one of them.
enum class ValueType : int { Int = 1, Float = 2, Text = 3 };
using Value = std::variant<int, float, std::string>;

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};
using ValueMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

// Why an open failed: a damaged or foreign file is moved aside; anything else (permissions, a
// lock held elsewhere, a full disk) leaves the file alone.
enum class OpenResult { Ok, Damaged, Failed };

bool isDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string timestampText() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// SQLite's multi-line check report as one short log line.
std::string oneLine(std::string text) {
    constexpr size_t kMax = 160;
    for (char& c : text)
        if (c == '\n') c = ' ';
    if (text.size() > kMax) text = text.substr(0, kMax) + "...";
    return text;
}

// An SQLite URI that opens `path` as a file nobody changes while it is read (no locks, no
// shared memory, no write-ahead log).
std::string immutableUri(const std::filesystem::path& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

} // namespace

struct SettingsStore::Impl {
    mutable std::mutex mutex;
    ValueMap values;
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;
    std::filesystem::path file;
    int batchDepth = 0;         // open Batch scopes
    bool inTransaction = false; // the outermost batch began a transaction
    bool autoOpen = false;      // the process-wide store opens the data folder on first use
    bool opened = false;        // open() has run at least once

    ~Impl() { closeDb(); }

    void ensureOpen() {
        if (!opened && autoOpen) openLocked(persistentDataPath());
    }

    void closeDb() {
        for (sqlite3_stmt** s : {&upsert, &remove, &removeAll}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db) sqlite3_close_v2(db); // an open batch's transaction is rolled back
        db = nullptr;
        inTransaction = false;
    }

    // Closes a damaged database without touching its files: no checkpoint into the damaged file
    // and no removal of its write-ahead log, so everything is moved aside as it was found.
    void keepFilesAndClose() {
        if (db) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            int persist = 1;
            sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        }
        closeDb();
    }

    // Runs one statement without results; returns the SQLite code.
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // Runs a statement and takes the text of its first column in its first row; returns
    // SQLITE_ROW when there was a row, else the error code.
    int firstText(const char* sql, std::string& out) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(st);
        const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
        out = text ? reinterpret_cast<const char*>(text) : "";
        sqlite3_finalize(st);
        return rc;
    }

    std::string dbError() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    // Loads every row of the settings table into memory; SQLITE_DONE when all were read.
    int readValues() {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &st, nullptr);
        if (rc != SQLITE_OK) return rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            switch (static_cast<ValueType>(sqlite3_column_int(st, 1))) {
            case ValueType::Int:
                values.insert_or_assign(std::move(key),
                                        static_cast<int>(sqlite3_column_int64(st, 2)));
                break;
            case ValueType::Float:
                // SQLite keeps a NaN as NULL.
                values.insert_or_assign(std::move(key),
                                        sqlite3_column_type(st, 2) == SQLITE_NULL
                                            ? std::numeric_limits<float>::quiet_NaN()
                                            : static_cast<float>(sqlite3_column_double(st, 2)));
                break;
            case ValueType::Text: {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
                values.insert_or_assign(
                    std::move(key),
                    std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, 2))));
                break;
            }
            default:
                break; // a type this build does not know: left in the file, not served
            }
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) values.clear();
        return rc;
    }

    // The values of an open database that may hold no settings table yet; SQLITE_DONE when read.
    int readIfPresent() {
        std::string tables;
        const int rc = firstText("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                                 "name = 'settings'",
                                 tables);
        if (rc != SQLITE_ROW) return rc;
        return tables == "0" ? SQLITE_DONE : readValues();
    }

    // Reads folder/settings.db into memory and closes it again: nothing is created, moved aside
    // or written, so a read-only folder or file system serves as well as any.
    bool openForReadingLocked(const std::filesystem::path& folder, std::string& why) {
        closeDb();
        values.clear();
        opened = true;
        file.clear();
        const std::filesystem::path path = folder / SettingsStore::kFileName;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            if (!ec) return true; // nothing stored yet: every value reads as its default
            why = "cannot read " + path.string() + ": " + ec.message();
            return false;
        }
        // Without a write-ahead log beside it (no writer has the store open, none was killed
        // while writing) the main file holds every committed value and is read as immutable: an
        // ordinary read-only open would make the log and shared-memory files where it can. With
        // one, the store is read as its writer left it, through the log.
        const bool logLeft = std::filesystem::exists(path.string() + "-wal", ec);
        int rc = logLeft
                     ? sqlite3_open_v2(path.c_str(), &db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
                     : sqlite3_open_v2(immutableUri(path).c_str(), &db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
        if (rc == SQLITE_OK) rc = readIfPresent();
        if (rc != SQLITE_DONE) why = "cannot read " + path.string() + ": " + dbError();
        closeDb();
        if (rc == SQLITE_DONE) return true;
        values.clear();
        return false;
    }

    OpenResult tryOpen(std::string& why) {
        int rc = sqlite3_open_v2(file.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            why = dbError();
            closeDb();
            return OpenResult::Failed;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 1000);

        auto damaged = [&](std::string reason) {
            why = std::move(reason);
            keepFilesAndClose();
            return OpenResult::Damaged;
        };
        auto fail = [&](int code) {
            if (isDamageCode(code)) return damaged(dbError());
            why = dbError();
            closeDb();
            return OpenResult::Failed;
        };

        // Read-only checks first, so a file that is not ours is left byte for byte as it was.
        // A damaged page is found here rather than on some later write.
        std::string check;
        if ((rc = firstText("PRAGMA quick_check", check)) != SQLITE_ROW) return fail(rc);
        if (check != "ok") return damaged("integrity check: " + oneLine(check));
        // A "settings" table of another shape means a foreign database.
        std::string tables;
        rc = firstText("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                       "name = 'settings'",
                       tables);
        if (rc != SQLITE_ROW) return fail(rc);
        const char* selectSql = "SELECT key, type, value FROM settings";
        sqlite3_stmt* st = nullptr;
        if (tables != "0") {
            rc = sqlite3_prepare_v2(db, selectSql, -1, &st, nullptr);
            sqlite3_finalize(st);
            if (rc != SQLITE_OK) return damaged(dbError());
        }

        // WAL with synchronous=NORMAL: a commit is one append to the log, durable against a
        // killed process (the kernel keeps the written pages) without an fsync per write.
        std::string mode;
        if ((rc = firstText("PRAGMA journal_mode=WAL", mode)) != SQLITE_ROW) return fail(rc);
        if (mode != "wal")
            logWarning("Settings store: " + file.string() + " runs in journal mode " + mode);
        if ((rc = exec("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);

        rc = exec("CREATE TABLE IF NOT EXISTS settings("
                  "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID");
        if (rc != SQLITE_OK) return fail(rc);
        // A file that reads but cannot be written (read-only, or shared memory SQLite cannot
        // map for writing) would fail every later write; it is refused here instead.
        auto unwritable = [&](std::string reason) {
            why = "it cannot be written (" + std::move(reason) + ")";
            closeDb();
            return OpenResult::Failed;
        };
        if (sqlite3_db_readonly(db, "main") == 1) return unwritable("the file is read-only");
        if (exec("BEGIN IMMEDIATE") != SQLITE_OK) return unwritable(dbError());
        exec("ROLLBACK");

        if ((rc = readValues()) != SQLITE_DONE) return fail(rc);

        const char* upsertSql = "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
                                "ON CONFLICT(key) DO UPDATE SET type = excluded.type, "
                                "value = excluded.value";
        if ((rc = sqlite3_prepare_v2(db, upsertSql, -1, &upsert, nullptr)) != SQLITE_OK ||
            (rc = sqlite3_prepare_v2(db, "DELETE FROM settings WHERE key = ?1", -1, &remove,
                                     nullptr)) != SQLITE_OK ||
            (rc = sqlite3_prepare_v2(db, "DELETE FROM settings", -1, &removeAll, nullptr)) !=
                SQLITE_OK) {
            values.clear();
            return fail(rc);
        }
        return OpenResult::Ok;
    }

    // Renames the file and its -wal/-shm companions to <file>.broken-<time>[-n]; returns the new
    // name of the main file.
    std::filesystem::path moveAside() {
        namespace fs = std::filesystem;
        const std::string base = file.string() + ".broken-" + timestampText();
        fs::path aside = base;
        std::error_code ec;
        for (int n = 1; fs::exists(aside, ec); ++n)
            aside = base + "-" + std::to_string(n);
        fs::rename(file, aside, ec);
        if (ec) return {};
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::path companion = file.string() + suffix;
            if (fs::exists(companion, ec)) fs::rename(companion, aside.string() + suffix, ec);
        }
        return aside;
    }

    bool openLocked(const std::filesystem::path& folder) {
        closeDb();
        values.clear();
        opened = true;
        file = folder / SettingsStore::kFileName;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            logError("Settings store: cannot create " + folder.string() + ": " + ec.message() +
                     "; values are kept in memory only");
            file.clear();
            return false;
        }
        std::string why;
        OpenResult result = tryOpen(why);
        if (result == OpenResult::Damaged) {
            const std::filesystem::path aside = moveAside();
            if (aside.empty()) {
                logError("Settings store: " + file.string() + " is damaged (" + why +
                         ") and cannot be moved aside; values are kept in memory only");
                file.clear();
                return false;
            }
            logError("Settings store: " + file.string() + " is damaged (" + why +
                     "); moved it to " + aside.string() + " and started empty");
            result = tryOpen(why);
        }
        if (result != OpenResult::Ok) {
            logError("Settings store: cannot open " + file.string() + ": " + why +
                     fullDiskNote(file) + "; values are kept in memory only");
            file.clear();
            return false;
        }
        return true;
    }

    // Steps a bound statement and resets it; logs and returns false on failure.
    bool run(sqlite3_stmt* st, std::string_view key) {
        const int rc = sqlite3_step(st);
        // The reason is read before the reset, which clears it.
        const std::string why = rc == SQLITE_DONE ? std::string() : dbError();
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc == SQLITE_DONE) return true;
        logError("Settings store: cannot write \"" + std::string(key) + "\": " + why);
        return false;
    }

    template <typename T> const T* find(std::string_view key) const {
        auto it = values.find(key);
        return it == values.end() ? nullptr : std::get_if<T>(&it->second);
    }

    bool write(std::string_view key, Value value) {
        ensureOpen();
        bool stored = false;
        if (db) {
            sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_int(upsert, 2, static_cast<int>(value.index()) + 1); // ValueType code
            if (auto* i = std::get_if<int>(&value))
                sqlite3_bind_int(upsert, 3, *i);
            else if (auto* f = std::get_if<float>(&value))
                sqlite3_bind_double(upsert, 3, static_cast<double>(*f));
            else {
                const auto& s = std::get<std::string>(value);
                sqlite3_bind_text(upsert, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
            }
            stored = run(upsert, key);
        }
        if (auto it = values.find(key); it != values.end())
            it->second = std::move(value);
        else
            values.emplace(std::string(key), std::move(value));
        return stored;
    }
};

static_assert(std::is_same_v<std::variant_alternative_t<0, Value>, int> &&
                  std::is_same_v<std::variant_alternative_t<1, Value>, float> &&
                  std::is_same_v<std::variant_alternative_t<2, Value>, std::string>,
              "the variant order gives the stored type codes");

SettingsStore::SettingsStore() : impl_(std::make_unique<Impl>()) {}

SettingsStore::SettingsStore(const std::filesystem::path& folder) : SettingsStore() {
    open(folder);
}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::open(const std::filesystem::path& folder) {
    std::lock_guard lock(impl_->mutex);
    return impl_->openLocked(folder);
}

bool SettingsStore::openForReading(const std::filesystem::path& folder, std::string& why) {
    std::lock_guard lock(impl_->mutex);
    return impl_->openForReadingLocked(folder, why);
}

void SettingsStore::close() {
    std::lock_guard lock(impl_->mutex);
    impl_->closeDb();
    impl_->values.clear();
    impl_->file.clear();
    impl_->opened = true; // an explicit close is not undone by the first-use open
}

bool SettingsStore::isOpen() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->db != nullptr;
}

std::filesystem::path SettingsStore::filePath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->db ? impl_->file : std::filesystem::path();
}

int SettingsStore::getInt(std::string_view key, int defaultValue) const {
    std::lock_guard lock(impl_->mutex);
    impl_->ensureOpen();
    const int* v = impl_->find<int>(key);
    return v ? *v : defaultValue;
}

float SettingsStore::getFloat(std::string_view key, float defaultValue) const {
    std::lock_guard lock(impl_->mutex);
    impl_->ensureOpen();
    const float* v = impl_->find<float>(key);
    return v ? *v : defaultValue;
}

std::string SettingsStore::getString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(impl_->mutex);
    impl_->ensureOpen();
    const std::string* v = impl_->find<std::string>(key);
    return v ? *v : std::string(defaultValue);
}

bool SettingsStore::hasKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    impl_->ensureOpen();
    return impl_->values.find(key) != impl_->values.end();
}

bool SettingsStore::setInt(std::string_view key, int value) {
    std::lock_guard lock(impl_->mutex);
    return impl_->write(key, value);
}

bool SettingsStore::setFloat(std::string_view key, float value) {
    std::lock_guard lock(impl_->mutex);
    return impl_->write(key, value);
}

bool SettingsStore::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(impl_->mutex);
    return impl_->write(key, std::string(value));
}

bool SettingsStore::deleteKey(std::string_view key) {
    std::lock_guard lock(impl_->mutex);
    impl_->ensureOpen();
    if (auto it = impl_->values.find(key); it != impl_->values.end()) impl_->values.erase(it);
    if (!impl_->db) return false;
    sqlite3_bind_text(impl_->remove, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return impl_->run(impl_->remove, key);
}

bool SettingsStore::deleteAll() {
    std::lock_guard lock(impl_->mutex);
    impl_->ensureOpen();
    impl_->values.clear();
    if (!impl_->db) return false;
    return impl_->run(impl_->removeAll, "*");
}

void SettingsStore::beginBatch() {
    std::lock_guard lock(impl_->mutex);
    impl_->ensureOpen();
    if (impl_->batchDepth++ > 0 || !impl_->db) return;
    if (impl_->exec("BEGIN IMMEDIATE") == SQLITE_OK)
        impl_->inTransaction = true;
    else // the writes go on one by one
        logError("Settings store: cannot begin a batch: " + impl_->dbError());
}

bool SettingsStore::endBatch() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->batchDepth == 0 || --impl_->batchDepth > 0 || !impl_->inTransaction) return true;
    impl_->inTransaction = false;
    if (impl_->exec("COMMIT") == SQLITE_OK) return true;
    const std::string why = impl_->dbError();
    impl_->exec("ROLLBACK");
    logError("Settings store: cannot commit a batch of writes: " + why +
             "; its values are kept in memory only");
    return false;
}

SettingsStore& settings() {
    static SettingsStore store;
    static const bool configured = [] {
        std::lock_guard lock(store.impl_->mutex);
        store.impl_->autoOpen = true;
        return true;
    }();
    (void)configured;
    return store;
}

} // namespace engine
