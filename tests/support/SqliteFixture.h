#pragma once
// A small SQLite writer for fixture builders of device databases: run a device's CREATE
// statements, insert rows by column name, and take the file's bytes for a backup.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace testing_support {

// One value of a row: NULL, an integer, a real, a text or a blob.
struct SqlValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;  // text (UTF-8) or blob

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(int value) : kind(Kind::Integer), integer(value) {}
    SqlValue(int64_t value) : kind(Kind::Integer), integer(value) {}
    SqlValue(double value) : kind(Kind::Real), real(value) {}
    SqlValue(const char* text) : kind(Kind::Text), bytes(text) {}
    SqlValue(const std::string& text) : kind(Kind::Text), bytes(text) {}
    static SqlValue Blob(std::string data) {
        SqlValue value;
        value.kind = Kind::Blob;
        value.bytes = std::move(data);
        return value;
    }
};

using SqlRow = std::vector<std::pair<std::string, SqlValue>>;

// A database file in a private temporary folder, removed with the object.
class SqliteFixture {
public:
    SqliteFixture();
    ~SqliteFixture();
    SqliteFixture(const SqliteFixture&) = delete;
    SqliteFixture& operator=(const SqliteFixture&) = delete;

    // Runs statements separated by ";"; a failure ends the test run with the message (fixtures
    // must be right, not tested).
    void Exec(const std::string& sql);
    // Inserts one row; returns its rowid.
    int64_t Insert(const std::string& table, const SqlRow& row);
    // The first column of the first row of a query, as text ("" for none or NULL).
    std::string Scalar(const std::string& sql);

    // The whole file, with the journal folded in (as a device's file at rest).
    std::string Bytes();
    // Writes the file to path.
    bool WriteTo(const std::string& path);

    sqlite3* Handle() const { return m_db; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
    sqlite3* m_db = nullptr;
};

}  // namespace testing_support
