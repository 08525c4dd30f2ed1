// Reads the rows of an event log file back, for tests of the stand-ins and of the services
// that talk to them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace testutil {

struct EventRow {
    std::int64_t seq = 0;
    std::string backend, name, params; // params "null" when the column is NULL
};

struct CallRow {
    std::int64_t seq = 0;
    std::string sdk, call, args; // args "null" when NULL
};

struct PropertyRow {
    std::string name, value;
};

class EventLogRows {
public:
    explicit EventLogRows(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + file.string());
        }
    }
    ~EventLogRows() { sqlite3_close(db_); }
    EventLogRows(const EventLogRows&) = delete;
    EventLogRows& operator=(const EventLogRows&) = delete;

    // Rows of one back-end ("" for all), in seq order.
    std::vector<EventRow> events(const std::string& backend = "") {
        std::vector<EventRow> out;
        query("SELECT seq, backend, name, coalesce(params, 'null') FROM events"
              " WHERE ?1 = '' OR backend = ?1 ORDER BY seq",
              backend, [&](sqlite3_stmt* s) {
                  out.push_back({sqlite3_column_int64(s, 0), text(s, 1), text(s, 2), text(s, 3)});
              });
        return out;
    }
    // Event names of one back-end, in order.
    std::vector<std::string> names(const std::string& backend) {
        std::vector<std::string> out;
        for (auto& e : events(backend))
            out.push_back(e.name);
        return out;
    }
    std::vector<CallRow> calls(const std::string& sdk = "") {
        std::vector<CallRow> out;
        query("SELECT seq, sdk, call, coalesce(args, 'null') FROM calls"
              " WHERE ?1 = '' OR sdk = ?1 ORDER BY seq",
              sdk, [&](sqlite3_stmt* s) {
                  out.push_back({sqlite3_column_int64(s, 0), text(s, 1), text(s, 2), text(s, 3)});
              });
        return out;
    }
    std::vector<PropertyRow> properties() {
        std::vector<PropertyRow> out;
        query("SELECT name, value FROM user_properties WHERE ?1 = '' ORDER BY name", "",
              [&](sqlite3_stmt* s) {
                  out.push_back({text(s, 0), text(s, 1)});
              });
        return out;
    }
    // Every text stored anywhere in the file's tables, for checks that a secret is absent.
    std::string allText() {
        std::string out;
        for (const char* sql :
             {"SELECT coalesce(backend,'')||name||coalesce(params,'') FROM events WHERE ?1 = ''",
              "SELECT coalesce(sdk,'')||call||coalesce(args,'') FROM calls WHERE ?1 = ''",
              "SELECT name||coalesce(value,'') FROM user_properties WHERE ?1 = ''"})
            query(sql, "", [&](sqlite3_stmt* s) { out += text(s, 0) + "\n"; });
        return out;
    }

private:
    static std::string text(sqlite3_stmt* s, int col) {
        const unsigned char* t = sqlite3_column_text(s, col);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    template <class F> void query(const char* sql, const std::string& arg, F&& row) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_bind_text(s, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            row(s);
        sqlite3_finalize(s);
    }
    sqlite3* db_ = nullptr;
};

} // namespace testutil
