#pragma once
// The database viewer's connection: a database from a backup or a device is outside input, so it
// is opened read-only, with an untrusted schema, without extension loading, and every statement
// runs within a time budget.

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <chrono>

// How long one statement of the viewer may run before it is interrupted.
constexpr int ViewerStatementBudgetMs = 20000;

// The clock of the statements on one connection; Restart before each statement.
class StatementBudget {
public:
    explicit StatementBudget(int budgetMs) : m_budget(budgetMs) { Restart(); }
    void Restart() { m_start = std::chrono::steady_clock::now(); }
    bool Exceeded() const {
        return std::chrono::steady_clock::now() - m_start > std::chrono::milliseconds(m_budget);
    }

private:
    std::chrono::milliseconds::rep m_budget;
    std::chrono::steady_clock::time_point m_start;
};

// Opens path read-only on db and makes the connection safe for an untrusted file; budget must
// outlive the connection. Throws wxSQLite3Exception as wxSQLite3Database::Open does, also when
// the file is not a database.
void OpenViewerDatabase(wxSQLite3Database& db, const wxString& path, StatementBudget& budget);

// An identifier as SQL text: in double quotes, each double quote inside doubled.
wxString QuoteSqlIdentifier(const wxString& name);
