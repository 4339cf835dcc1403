// Access to the settings database "Rovel.db" in the Resources folder.
//
// Every accessor opens the file, runs one statement with bound parameters and closes it
// again, so nothing is cached and every reader sees the latest saved value.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

// Closes the database when the holder goes.
struct SettingsDbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SettingsDb = std::unique_ptr<sqlite3, SettingsDbCloser>;

// Finalizes a statement when the holder goes.
struct SettingsStmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using SettingsStmt = std::unique_ptr<sqlite3_stmt, SettingsStmtFinalizer>;

// "<Resources>/Rovel.db".
std::string SettingsDbPath();

// Opens the settings database read-write (created when missing, read-only when the
// file cannot be written) into `db`. Returns the SQLite result code; 0 means open.
int opendb(SettingsDb& db);

// Prepares `sql` on `db`; null when the statement cannot be prepared (for example when
// the table is missing).
SettingsStmt PrepareSettingsStatement(sqlite3* db, const char* sql);

// Binds `text` as a text parameter at `index` (1-based). False on failure.
bool BindSettingsText(sqlite3_stmt* stmt, int index, const std::string& text);
