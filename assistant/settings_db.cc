/*
 * Opens the SQLite settings file and wraps the raw handles in owning holders, so each early return
 * still releases them. Callers open first, then prepare, bind and step; the statement holder must
 * go before the connection's.
 */
#include "assistant/settings_db.h"

#include <climits>

#include "base/user_data.h"

std::string SettingsDbPath() {
  return GetUserDataPath() + "Rovel.db";
}

int opendb(SettingsDb& db) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(SettingsDbPath().c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // A handle comes back even when opening fails; it must still be closed.
  db.reset(raw);
  if (rc != SQLITE_OK)
    db.reset();
  return rc;
}

SettingsStmt PrepareSettingsStatement(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  return SettingsStmt(raw);
}

bool BindSettingsText(sqlite3_stmt* stmt, int index, const std::string& text) {
  if (text.size() > static_cast<size_t>(INT_MAX))
    return false;
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may go before the step.
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}
