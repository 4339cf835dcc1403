/*
 * Answers the main window's questions from plain values and the settings database, without
 * touching a widget. Two things carry state between calls: the global closeBouuon, and the last
 * size and flags in WindowResizes. Configured reports no resize until Shown has run once, and the
 * resized flag then decides the indicator's place in TitlebarItemPlaces.
 */
#include "shell/root_window_rules.h"

#include <sqlite3.h>

#include <cstring>

#include "assistant/settings_db.h"
#include "assistant/settings_store.h"
#include "shell/root_window_controller.h"

std::string closeBouuon = "1";

bool checkclosestatus() {
  SettingsDb db;
  if (opendb(db) == SQLITE_OK) {
    SettingsStmt stmt = PrepareSettingsStatement(db.get(), "SELECT * FROM flag1 WHERE name = ?1");
    if (stmt && BindSettingsText(stmt.get(), 1, "close")) {
      const int columns = sqlite3_column_count(stmt.get());
      int type_column = -1;
      for (int i = 0; i < columns; ++i) {
        if (const char* name = sqlite3_column_name(stmt.get(), i);
            name && !std::strcmp(name, "type"))
          type_column = i;
      }
      // An error ends the loop just as the last row does, so whatever earlier rows stored stays.
      while (type_column >= 0 && sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt.get(), type_column);
        // Asked after sqlite3_column_text, so the count is that of the UTF-8 bytes.
        const int size = sqlite3_column_bytes(stmt.get(), type_column);
        closeBouuon = text ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
      }
    }
  }
  return closeBouuon == "1";
}

std::optional<double> ZoomLevelForIndex(int index, std::string_view url) {
  if (index < 50 || index > 200)
    return std::nullopt;
  if (url.starts_with("browser://local/") || url.find("/video2/") != std::string_view::npos)
    return std::nullopt;
  // Index 50 gives -2, 100 gives 0 and 200 gives 4.
  return (index - 100) / 25.0;
}

TitlebarPlaces TitlebarItemPlaces(int width, bool resized) {
  return {width - 20, width - 40, width - 60, width - 80, width - (resized ? 140 : 100)};
}

bool WindowResizes::Configured(int width, int height) {
  const bool changed = width != width_ || height != height_;
  width_ = width;
  height_ = height;
  if (!shown_ || !changed)
    return false;
  resized_ = true;
  return true;
}

void WindowResizes::Shown(int width, int height) {
  if (shown_)
    return;
  shown_ = true;
  width_ = width;
  height_ = height;
}

int RootWindowController::GetDBType(const std::string& name) {
  return gettype(name);
}
