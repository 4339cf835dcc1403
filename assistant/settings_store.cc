#include "assistant/settings_store.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "assistant/settings_db.h"
#include "base/res_path.h"

namespace {

// GetSetting copies a value into a fixed 200-byte buffer that keeps a terminating zero.
constexpr size_t kSettingValueLimit = 199;

// A column (0 unless told) of the current row as text; NULL reads as the empty text.
std::string ColumnText(sqlite3_stmt* stmt, int column = 0) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!text)
    return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// Runs a statement that changes rows, with its text parameters bound in order.
bool RunChange(const char* sql, std::initializer_list<const std::string*> params) {
  SettingsDb db;
  if (opendb(db) != SQLITE_OK)
    return false;
  SettingsStmt stmt = PrepareSettingsStatement(db.get(), sql);
  if (!stmt)
    return false;
  int index = 1;
  for (const std::string* p : params) {
    if (!BindSettingsText(stmt.get(), index++, *p))
      return false;
  }
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

// The value of the first row named `name`, or nullopt when the database, the table or
// the row is missing.
std::optional<std::string> FirstValue(const std::string& name) {
  SettingsDb db;
  if (opendb(db) != SQLITE_OK)
    return std::nullopt;
  SettingsStmt stmt = PrepareSettingsStatement(db.get(), "SELECT type FROM flag1 WHERE name = ?1");
  if (!stmt || !BindSettingsText(stmt.get(), 1, name))
    return std::nullopt;
  if (sqlite3_step(stmt.get()) != SQLITE_ROW)
    return std::nullopt;
  return ColumnText(stmt.get());
}

// The leading decimal number of `text` as atoi reads it, but clamped to the int range
// instead of overflowing.
int LeadingInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1)
      break;
  }
  if (negative)
    value = -value;
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

bool ModifyType(const std::string& name, const std::string& value) {
  return RunChange("UPDATE flag1 SET type = ?1 WHERE name = ?2", {&value, &name});
}

void GetSetting(const std::string& name, std::string& out) {
  SettingsDb db;
  if (opendb(db) != SQLITE_OK)
    return;
  SettingsStmt stmt = PrepareSettingsStatement(db.get(), "SELECT type FROM flag1 WHERE name = ?1");
  if (!stmt || !BindSettingsText(stmt.get(), 1, name))
    return;
  std::string last;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    last = ColumnText(stmt.get());
    // The value ends at its first zero byte, as a C text would.
    last.resize(std::min({last.size(), kSettingValueLimit, std::strlen(last.c_str())}));
  }
  if (!last.empty())
    out = last;
}

int gettype(const std::string& name) {
  return LeadingInt(FirstValue(name).value_or(std::string()));
}

int GetAllSet(AppSet& set) {
  // The five rows are read with one statement on one connection, so the file is locked and
  // its change counter checked once for all five (every call still sees the file as it is
  // now). Rows come in table order, so the first row of a name is the one kept, as gettype
  // reads it. A missing database, table or row reads as 0, as gettype's does.
  set = AppSet{};
  SettingsDb db;
  if (opendb(db) != SQLITE_OK)
    return 0;
  SettingsStmt stmt = PrepareSettingsStatement(
      db.get(),
      "SELECT name, type FROM flag1 WHERE name IN "
      "('update', 'cycle', 'autostart', 'close', 'scaleindex') ORDER BY rowid");
  if (!stmt)
    return 0;
  constexpr std::string_view kNames[] = {"update", "cycle", "autostart", "close", "scaleindex"};
  int* const fields[] = {&set.update, &set.cycle, &set.autostart, &set.close, &set.scaleindex};
  bool seen[std::size(kNames)] = {};
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    if (!name)
      continue;
    const std::string_view row_name(name, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 0)));
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (!seen[i] && row_name == kNames[i]) {
        seen[i] = true;
        *fields[i] = LeadingInt(ColumnText(stmt.get(), 1));
      }
    }
  }
  return 0;
}

int getUpdateStrategy() {
  return LeadingInt(FirstValue("cycle").value_or("0"));
}

int isAutoUpdate() {
  return gettype("update");
}

std::string getLastUpdateTime() {
  return FirstValue("update_time").value_or(std::string());
}

bool addvalue(const std::string& name, const std::string& value) {
  return RunChange("INSERT INTO flag1 (name, type) VALUES (?1, ?2)", {&name, &value});
}

bool DeleteUser(int64_t id) {
  SettingsDb db;
  if (opendb(db) != SQLITE_OK)
    return false;
  SettingsStmt stmt = PrepareSettingsStatement(db.get(), "DELETE FROM flag1 WHERE id = ?1");
  if (!stmt || sqlite3_bind_int64(stmt.get(), 1, id) != SQLITE_OK)
    return false;
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

const std::string& GetDataBaseDir() {
  static const std::string path = GetResPath() + "vorncert.db";
  return path;
}
