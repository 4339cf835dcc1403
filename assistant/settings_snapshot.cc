#include "assistant/settings_snapshot.h"

#include <json/json.h>

#include <cstring>

#include "assistant/settings_db.h"

namespace {

std::string ColumnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!text)
    return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

}  // namespace

bool SelectUser(std::map<std::string, std::string>& rows) {
  SettingsDb db;
  if (opendb(db) != SQLITE_OK)
    return false;
  SettingsStmt stmt = PrepareSettingsStatement(db.get(), "SELECT * FROM flag1");
  if (!stmt)
    return false;
  // The columns are found by name, whatever the table's column order.
  int name_column = -1;
  int type_column = -1;
  for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
    const char* column = sqlite3_column_name(stmt.get(), i);
    if (column && std::strcmp(column, "name") == 0)
      name_column = i;
    else if (column && std::strcmp(column, "type") == 0)
      type_column = i;
  }
  std::map<std::string, std::string> read;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    std::string name = name_column >= 0 ? ColumnText(stmt.get(), name_column) : std::string();
    read[std::move(name)] = type_column >= 0 ? ColumnText(stmt.get(), type_column) : std::string();
  }
  if (rc != SQLITE_DONE)
    return false;
  for (auto& [name, value] : read)
    rows[name] = std::move(value);
  return true;
}

std::string getdbcef() {
  std::map<std::string, std::string> rows;
  SelectUser(rows);
  Json::Value object(Json::objectValue);
  for (const auto& [name, value] : rows)
    object[name] = value;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  // Non-ASCII text goes out as \u escapes: the text stays valid JSON in plain ASCII even
  // when a stored value is not valid UTF-8.
  writer["emitUTF8"] = false;
  return Json::writeString(writer, object);
}
