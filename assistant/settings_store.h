// The settings store: table `flag1` (`id`, `name`, `type`) of "Rovel.db".
//
// Rows hold one setting each: `name` is compared byte for byte, `type` holds the value as
// text (a decimal integer or a short page text). The program only changes rows that the
// shipped database holds; no flow inserts one. Failures give the accessor's default.
#pragma once

#include <cstdint>
#include <string>

// The settings page's initial values, in this order.
struct AppSet {
  int32_t update = 0;      // "update"
  int32_t cycle = 0;       // "cycle"
  int32_t autostart = 0;   // "autostart"
  int32_t close = 0;       // "close"
  int32_t scaleindex = 0;  // "scaleindex"
};

// Sets `type` to `value` in every row named `name`. True when the update ran, also when
// no row matched; false when the database cannot be opened or the update fails (for
// example a read-only file).
bool ModifyType(const std::string& name, const std::string& value);

// Reads the value of the rows named `name`; the last row read wins, cut to its first 199
// bytes. `out` is set only when that value is not empty.
void GetSetting(const std::string& name, std::string& out);

// The first row named `name`, its leading decimal number (white space and a sign
// allowed, clamped to the 32-bit range); 0 when there is none.
int gettype(const std::string& name);

// gettype of "update", "cycle", "autostart", "close" and "scaleindex" into `set`.
// Always 0.
int GetAllSet(AppSet& set);

// The assistant's readers: integer values of "cycle" and "update", and the text of
// "update_time" (empty when it cannot be read).
int getUpdateStrategy();
int isAutoUpdate();
std::string getLastUpdateTime();

// Offered operations that no flow uses: insert one row (answers like ModifyType), delete
// the rows with an identity, and the path of the certificate database (worked out once).
bool addvalue(const std::string& name, const std::string& value);
bool DeleteUser(int64_t id);
const std::string& GetDataBaseDir();
