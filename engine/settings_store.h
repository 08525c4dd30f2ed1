// The settings store: integer, float and text values by key, kept in SQLite in the persistent
// data folder and mirrored in memory. A write returns once SQLite has committed it (WAL,
// synchronous=NORMAL), so it survives the process being killed at any moment; reads never touch
// the disk. A value stored under one type reads as the default through the other getters.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class SettingsStore;
SettingsStore& settings();

class SettingsStore {
public:
    static constexpr const char* kFileName = "settings.db";

    SettingsStore();                                             // closed: memory only
    explicit SettingsStore(const std::filesystem::path& folder); // opens folder/settings.db
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Closes the current file and opens folder/settings.db, loading every stored value. A file
    // that is not a database or is damaged is moved aside (renamed with its -wal and -shm files),
    // one error is logged, and the store starts empty. Returns false when no file could be
    // opened at all; the store then keeps values in memory only and logs each failed write.
    bool open(const std::filesystem::path& folder);
    // Loads folder/settings.db's values without creating, moving or writing anything (a
    // listing on a read-only folder); the file is closed again at once, so later writes are
    // kept in memory only. A missing file reads as empty; false, with `why` saying what failed,
    // when the file cannot be read.
    bool openForReading(const std::filesystem::path& folder, std::string& why);
    void close();
    bool isOpen() const;
    std::filesystem::path filePath() const; // empty when closed

    // Reads, from memory. A missing key, or a key holding another type, gives the default.
    int getInt(std::string_view key, int defaultValue = 0) const;
    float getFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const;
    bool hasKey(std::string_view key) const;

    // Writes replace any value under the key, whatever its type. Each returns after the change is
    // committed to the file; false (and one error line) when the file could not take it, in
    // which case the value still holds in memory for this run.
    bool setInt(std::string_view key, int value);
    bool setFloat(std::string_view key, float value);
    bool setString(std::string_view key, std::string_view value);
    bool deleteKey(std::string_view key);
    bool deleteAll();

    // Writes made while a Batch lives are committed together when it ends (one transaction, not
    // one per write): all of them or, when the process dies first, none. Inside a batch the
    // setters return once the change is written into the transaction. Batches nest; the
    // outermost one commits. One thread at a time (the frame thread).
    class Batch {
    public:
        explicit Batch(SettingsStore& store) : store_(store) { store_.beginBatch(); }
        ~Batch() { store_.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        SettingsStore& store_;
    };
    void beginBatch();
    // False (and one error line) when the outermost batch could not be committed; its values
    // still hold in memory for this run.
    bool endBatch();

private:
    friend SettingsStore& settings();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process-wide store, opened on first use on persistentDataPath(). Tests reopen it on a
// folder of their own with settings().open(folder).
SettingsStore& settings();

} // namespace engine
