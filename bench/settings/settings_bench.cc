// Times ModifyType, gettype and the settings snapshot against the same statements run
// through plain sqlite3 calls (open, prepare, bind, step, close), alternating the two in
// every round, and prints the geometric mean of the three median ratios (so the slow
// update, which waits for the disk, does not drown the two reads).
#include <json/json.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/settings_snapshot.h"
#include "assistant/settings_store.h"

namespace {

using Clock = std::chrono::steady_clock;
// Sample divides by this count, so every printed time is the mean cost of a single call.
constexpr int kCallsPerSample = 200;

std::string g_db_path;

// --- the baseline: the same statements through plain calls --------------------------

bool PlainUpdate(const std::string& name, const std::string& value) {
  sqlite3* db = nullptr;
  if (sqlite3_open(g_db_path.c_str(), &db) != SQLITE_OK) {
    // sqlite3_open usually hands back a handle even when it fails, so the failure path has to
    // close it too; closing a null handle does nothing.
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  bool ok = false;
  if (sqlite3_prepare_v2(db, "UPDATE flag1 SET type = ?1 WHERE name = ?2", -1, &stmt, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    // An UPDATE yields no rows, so one step runs it to SQLITE_DONE. That is also the answer when
    // no row has this name, so true means the statement ran, not that a row changed.
    ok = sqlite3_step(stmt) == SQLITE_DONE;
  }
  // The statement goes before the connection, because sqlite3_close refuses with SQLITE_BUSY while
  // one is still open. Finalizing the null left by a failed prepare does nothing.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return ok;
}

// Returns 0 for a failed open, a missing row and a NULL value as well as for a stored 0; the
// caller cannot tell them apart.
int PlainGetInt(const std::string& name) {
  sqlite3* db = nullptr;
  if (sqlite3_open(g_db_path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  sqlite3_stmt* stmt = nullptr;
  int value = 0;
  if (sqlite3_prepare_v2(db, "SELECT type FROM flag1 WHERE name = ?1", -1, &stmt, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // The text belongs to the statement, so it is converted before sqlite3_finalize releases it.
      value = text ? atoi(text) : 0;
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

// Builds one JSON object that maps each row's name to its type. SELECT * makes columns 1 and 2
// depend on the column order of flag1, and a repeated name keeps the last row read. If the
// database cannot be opened the result is an empty object.
std::string PlainSnapshot() {
  Json::Value object(Json::objectValue);
  sqlite3* db = nullptr;
  if (sqlite3_open(g_db_path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM flag1", -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
        object[name ? name : ""] = type ? type : "";
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  return Json::writeString(writer, object);
}

// --- timing -------------------------------------------------------------------------

double Sample(const std::function<void(int)>& op) {
  // The clock is read once before and once after the whole loop, so its own cost is spread over
  // the calls: 5,000 us for 200 calls gives 25 us.
  const auto start = Clock::now();
  for (int i = 0; i < kCallsPerSample; ++i)
    op(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kCallsPerSample;
}

// Takes a copy, so sorting leaves the caller's samples in round order. With 15 values it picks
// index 7, with 4 the upper middle one, index 2; the list must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Pair {
  const char* name;
  std::function<void(int)> ours;
  std::function<void(int)> plain;
  std::vector<double> ours_us, plain_us;
};

}  // namespace

int main(int argc, char** argv) {
  // At least one round is forced, even for "0" or text that is not a number, because Median needs
  // a sample.
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  char tmpl[] = "/tmp/velmora-settings-bench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  setenv("VELMORA_RESOURCES", dir.c_str(), 1);
  g_db_path = dir + "/Rovel.db";
  {
    std::ifstream in(VELMORA_ROVEL_SQL);
    std::stringstream sql;
    // The script is read whole because sqlite3_exec runs all the statements of one string in
    // order.
    sql << in.rdbuf();
    sqlite3* db = nullptr;
    sqlite3_open(g_db_path.c_str(), &db);
    if (sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      fprintf(stderr, "settings bench: cannot build the database\n");
      return 1;
    }
    sqlite3_close(db);
  }

  // Results of the two reads are added to a volatile, so the compiler cannot drop them as unused.
  volatile size_t sink = 0;
  // Both sides of a pair get the same arguments. The update writes the call index, "0" to "199",
  // so each call passes a different value from the one before.
  std::vector<Pair> pairs = {
      {"ModifyType",
       [](int i) { ModifyType("cycle", std::to_string(i)); },
       [](int i) { PlainUpdate("cycle", std::to_string(i)); },
       {},
       {}},
      {"gettype",
       [&](int) { sink = sink + gettype("scaleindex"); },
       [&](int) { sink = sink + PlainGetInt("scaleindex"); },
       {},
       {}},
      {"snapshot",
       [&](int) { sink = sink + getdbcef().size(); },
       [&](int) { sink = sink + PlainSnapshot().size(); },
       {},
       {}},
  };
  // One warm-up round, then alternate which side goes first.
  for (Pair& p : pairs) {
    Sample(p.ours);
    Sample(p.plain);
  }
  for (int r = 0; r < rounds; ++r) {
    for (Pair& p : pairs) {
      // With 15 rounds ours goes first in 8 and plain in 7, so a gain from running second does not
      // favour one side.
      if (r % 2 == 0) {
        p.ours_us.push_back(Sample(p.ours));
        p.plain_us.push_back(Sample(p.plain));
      } else {
        p.plain_us.push_back(Sample(p.plain));
        p.ours_us.push_back(Sample(p.ours));
      }
    }
  }
  double log_sum = 0;
  for (const Pair& p : pairs) {
    const double o = Median(p.ours_us), b = Median(p.plain_us);
    printf("%-10s velmora %8.1f us  plain sqlite3 %8.1f us  (x%.3f)\n", p.name, o, b, o / b);
    // Averaging logarithms makes opposite ratios cancel: 2, 0.5 and 1 sum to 0, and exp(0) gives
    // 1, where a plain mean would give 1.167.
    log_sum += std::log(o / b);
  }
  std::filesystem::remove_all(dir);
  printf("ratio settings: %.3f\n", std::exp(log_sum / pairs.size()));
  return 0;
}
