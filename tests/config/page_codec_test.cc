#include "assistant/page_codec.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/config/temp_dir.h"

namespace {

const std::string kMarker = "PLAIN-TEXT-MARKER-0123456789";
const std::string kHeader("SQLite format 3\0", 16);

// One connection; through the codec's VFS unless another is named.
class Db {
 public:
  explicit Db(const std::string& path, const char* vfs = nullptr) {
    rc_ = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
  }
  ~Db() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }
  int Exec(const std::string& sql) const {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // The first column of the first row, or the error code as text.
  std::string Query(const std::string& sql) const {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    std::string out;
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(stmt, 0);
      out = text ? reinterpret_cast<const char*>(text) : "";
    } else {
      out = "error " + std::to_string(rc);
    }
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
  int rc_ = SQLITE_OK;
};

int Key(const Db& db, const std::string& passphrase) {
  return sqlite3_key(db.get(), passphrase.data(), static_cast<int>(passphrase.size()));
}

std::string Fill(const std::string& path, const std::string& passphrase) {
  Db db(path);
  if (!passphrase.empty()) {
    EXPECT_EQ(Key(db, passphrase), SQLITE_OK);
  }
  EXPECT_EQ(db.Exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('" + kMarker + "');"), SQLITE_OK);
  for (int i = 0; i < 200; ++i)  // several pages
    db.Exec("INSERT INTO t VALUES(printf('row %d %s', " + std::to_string(i) +
            ", hex(randomblob(40))))");
  return db.Query("SELECT count(*) FROM t");
}

std::string ReadWith(const std::string& path,
                     const std::string& passphrase,
                     const char* vfs = nullptr) {
  Db db(path, vfs);
  if (!passphrase.empty())
    Key(db, passphrase);
  return db.Query("SELECT v FROM t WHERE rowid = 1");
}

class PageCodecTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InstallPageCodec()); }
  TempDir dir_;
};

TEST_F(PageCodecTest, KeyedFileIsUnreadableWithoutItsKey) {
  const std::string path = dir_.File("keyed.db");
  EXPECT_EQ(Fill(path, "abc"), "201");
  const std::string bytes = dir_.Read("keyed.db");
  EXPECT_NE(bytes.substr(0, 16), kHeader);
  EXPECT_EQ(bytes.find(kMarker), std::string::npos);

  const std::string not_a_db = "error " + std::to_string(SQLITE_NOTADB);
  EXPECT_EQ(ReadWith(path, ""), not_a_db);
  EXPECT_EQ(ReadWith(path, "", "unix"), not_a_db);
  EXPECT_EQ(ReadWith(path, "abd"), not_a_db);
  EXPECT_EQ(ReadWith(path, "abc"), kMarker);

  // Every byte of every page is XORed with a 16-byte key: the passphrase, then one pad
  // byte repeated. The file's first 16 bytes show it.
  std::string key(16, '\0');
  for (size_t i = 0; i < 16; ++i)
    key[i] = static_cast<char>(bytes[i] ^ kHeader[i]);
  EXPECT_EQ(key.substr(0, 3), "abc");
  EXPECT_EQ(key.substr(3), std::string(13, key[3]));
  std::string plain = bytes;
  for (size_t i = 0; i < plain.size(); ++i)
    plain[i] = static_cast<char>(plain[i] ^ key[i % 16]);
  EXPECT_EQ(plain.substr(0, 16), kHeader);
  EXPECT_NE(plain.find(kMarker), std::string::npos);
}

// The hook a codec-enabled SQLite calls for the key of an attached schema hands out none,
// for a keyed schema as for a plain one.
TEST_F(PageCodecTest, NoKeyIsEverHandedOut) {
  const std::string path = dir_.File("handed.db");
  Fill(path, "abc");
  Db db(path);
  ASSERT_EQ(Key(db, "abc"), SQLITE_OK);
  ASSERT_EQ(db.Query("SELECT v FROM t WHERE rowid = 1"), kMarker);
  for (int schema : {0, 1, 7}) {
    int dummy = 1;
    void* key = &dummy;
    int length = 16;
    sqlite3CodecGetKey(db.get(), schema, &key, &length);
    EXPECT_EQ(key, nullptr) << schema;
    EXPECT_EQ(length, 0) << schema;
  }
  sqlite3CodecGetKey(db.get(), 0, nullptr, nullptr);  // no outputs: nothing written
}

TEST_F(PageCodecTest, OnlyTheFirstSixteenBytesOfAPassphraseCount) {
  const std::string path = dir_.File("long.db");
  Fill(path, "0123456789abcdef-first");
  EXPECT_EQ(ReadWith(path, "0123456789abcdef-second"), kMarker);
  EXPECT_NE(ReadWith(path, "0123456789abcdeX-first"), kMarker);
}

TEST_F(PageCodecTest, CachedPagesStayPlain) {
  const std::string path = dir_.File("cache.db");
  Db db(path);
  ASSERT_EQ(Key(db, "cache key"), SQLITE_OK);
  ASSERT_EQ(db.Exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('" + kMarker + "');"), SQLITE_OK);
  // Written and enciphered on disk...
  EXPECT_EQ(dir_.Read("cache.db").find(kMarker), std::string::npos);
  // ...while the same connection reads the pages from its cache, plain.
  int hits = 0, unused = 0;
  sqlite3_db_status(db.get(), SQLITE_DBSTATUS_CACHE_HIT, &hits, &unused, 1);
  EXPECT_EQ(db.Query("SELECT v FROM t"), kMarker);
  sqlite3_db_status(db.get(), SQLITE_DBSTATUS_CACHE_HIT, &hits, &unused, 0);
  EXPECT_GT(hits, 0);
  // Applying a key again replaces the first; the data reads the same.
  EXPECT_EQ(Key(db, "cache key"), SQLITE_OK);
  EXPECT_EQ(db.Query("SELECT v FROM t"), kMarker);
}

TEST_F(PageCodecTest, JournalsOfKeyedDatabasesAreEnciphered) {
  const std::string path = dir_.File("journal.db");
  Db db(path);
  ASSERT_EQ(Key(db, "journal key"), SQLITE_OK);
  ASSERT_EQ(db.Query("PRAGMA journal_mode=PERSIST"), "persist");
  ASSERT_EQ(db.Exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('" + kMarker + "');"), SQLITE_OK);
  // The update journals the page that holds the marker; the persistent journal keeps it.
  ASSERT_EQ(db.Exec("UPDATE t SET v = 'changed'"), SQLITE_OK);
  const std::string journal = dir_.Read("journal.db-journal");
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.find(kMarker), std::string::npos);
  // A rollback reads the journal back correctly.
  ASSERT_EQ(db.Exec("BEGIN; UPDATE t SET v = 'rolled back'; ROLLBACK;"), SQLITE_OK);
  EXPECT_EQ(db.Query("SELECT v FROM t"), "changed");
}

TEST_F(PageCodecTest, RekeyRewritesEveryPage) {
  struct Case {
    const char* what;
    const char* journal_mode;
    std::string from, to;
  };
  const Case cases[] = {
      {"new key", "delete", "old key", "new key"},
      {"new key, write-ahead log", "wal", "old key", "new key"},
      {"same key", "delete", "same", "same"},
      {"to no key", "delete", "old key", ""},
      {"to no key, write-ahead log", "wal", "old key", ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.File(std::string(c.what) + ".db");
    {
      Db db(path);
      ASSERT_EQ(Key(db, c.from), SQLITE_OK);
      db.Query(std::string("PRAGMA journal_mode=") + c.journal_mode);
      db.Exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('" + kMarker + "');");
      for (int i = 0; i < 100; ++i)
        db.Exec("INSERT INTO t VALUES(hex(randomblob(100)))");
      EXPECT_EQ(sqlite3_rekey(db.get(), c.to.data(), static_cast<int>(c.to.size())), SQLITE_OK)
          << c.what;
      // The connection goes on working under the new key.
      EXPECT_EQ(db.Query("SELECT v FROM t WHERE rowid = 1"), kMarker) << c.what;
      EXPECT_EQ(db.Exec("INSERT INTO t VALUES('after')"), SQLITE_OK) << c.what;
    }
    EXPECT_EQ(ReadWith(path, c.to), kMarker) << c.what;
    if (c.from != c.to) {
      EXPECT_NE(ReadWith(path, c.from), kMarker) << c.what;
    }
    const std::string bytes = dir_.Read(std::string(c.what) + ".db");
    EXPECT_EQ(bytes.substr(0, 16) == kHeader, c.to.empty()) << c.what;
    if (c.to.empty()) {
      EXPECT_EQ(ReadWith(path, "", "unix"), kMarker) << c.what;  // a plain SQLite file
    }
  }
}

TEST_F(PageCodecTest, RekeyLeavesPlainAndBusyDatabasesAsTheyWere) {
  // An unkeyed database is not enciphered by a rekey.
  const std::string plain = dir_.File("plain.db");
  Fill(plain, "");
  {
    Db db(plain);
    EXPECT_EQ(sqlite3_rekey(db.get(), "key", 3), SQLITE_OK);
  }
  EXPECT_EQ(dir_.Read("plain.db").substr(0, 16), kHeader);
  EXPECT_EQ(ReadWith(plain, "", "unix"), kMarker);

  // A rekey that cannot run (inside a transaction) keeps the old key.
  const std::string keyed = dir_.File("busy.db");
  Fill(keyed, "old");
  {
    Db db(keyed);
    Key(db, "old");
    ASSERT_EQ(db.Exec("BEGIN; INSERT INTO t VALUES('pending');"), SQLITE_OK);
    EXPECT_NE(sqlite3_rekey(db.get(), "new", 3), SQLITE_OK);
    EXPECT_EQ(db.Exec("COMMIT"), SQLITE_OK);
    EXPECT_EQ(db.Query("SELECT count(*) FROM t"), "202");
  }
  EXPECT_EQ(ReadWith(keyed, "old"), kMarker);
  EXPECT_EQ(sqlite3_rekey_v2(nullptr, "main", "x", 1), SQLITE_ERROR);
}

TEST_F(PageCodecTest, KeysApplyToTheNamedSchema) {
  const std::string main_path = dir_.File("main.db"), aux_path = dir_.File("aux.db");
  {
    Db db(main_path);
    ASSERT_EQ(db.Exec("ATTACH '" + aux_path + "' AS aux"), SQLITE_OK);
    EXPECT_EQ(sqlite3_key_v2(db.get(), "aux", "aux key", 7), SQLITE_OK);
    db.Exec("CREATE TABLE main.t(v TEXT); INSERT INTO main.t VALUES('" + kMarker + "');");
    db.Exec("CREATE TABLE aux.t(v TEXT); INSERT INTO aux.t VALUES('" + kMarker + "');");
  }
  EXPECT_EQ(ReadWith(main_path, "", "unix"), kMarker);
  EXPECT_EQ(ReadWith(aux_path, "aux key"), kMarker);
  EXPECT_EQ(dir_.Read("aux.db").find(kMarker), std::string::npos);

  // An unknown schema name means main; an empty key changes nothing.
  const std::string other = dir_.File("other.db");
  {
    Db db(other);
    EXPECT_EQ(sqlite3_key_v2(db.get(), "nonesuch", "k", 1), SQLITE_OK);
    EXPECT_EQ(sqlite3_key_v2(db.get(), "main", "", 0), SQLITE_OK);
    EXPECT_EQ(sqlite3_key_v2(db.get(), "main", nullptr, -5), SQLITE_OK);
    db.Exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('" + kMarker + "');");
  }
  EXPECT_EQ(ReadWith(other, "k"), kMarker);
  EXPECT_NE(dir_.Read("other.db").substr(0, 16), kHeader);
}

TEST_F(PageCodecTest, AFileTheCodecDoesNotServeRefusesAKey) {
  Db db(dir_.File("unix.db"), "unix");
  EXPECT_EQ(Key(db, "key"), SQLITE_ERROR);
  Db memory(":memory:");
  EXPECT_EQ(Key(memory, "key"), SQLITE_OK);  // nothing on disk to encipher
  EXPECT_EQ(memory.Exec("CREATE TABLE t(v)"), SQLITE_OK);
}

// ---- crashes ----

// The unix VFS's write calls, replaced in a child process that is to die: the n-th write
// to any file never happens, the process is killed as by kill -9 instead.
int g_writes_left = -1;
using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);
using WriteCall = ssize_t (*)(int, const void*, size_t);
PwriteCall g_pwrite = nullptr, g_pwrite64 = nullptr;
WriteCall g_write = nullptr;

void CountWrite() {
  if (g_writes_left > 0 && --g_writes_left == 0)
    kill(getpid(), SIGKILL);
}
ssize_t DyingPwrite(int fd, const void* bytes, size_t size, off_t offset) {
  CountWrite();
  return g_pwrite(fd, bytes, size, offset);
}
ssize_t DyingPwrite64(int fd, const void* bytes, size_t size, off_t offset) {
  CountWrite();
  return g_pwrite64(fd, bytes, size, offset);
}
ssize_t DyingWrite(int fd, const void* bytes, size_t size) {
  CountWrite();
  return g_write(fd, bytes, size);
}

void DieAtWrite(int n) {
  g_writes_left = n;
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  auto replace = [&](const char* name, auto& saved, auto replacement) {
    saved =
        reinterpret_cast<std::remove_reference_t<decltype(saved)>>(vfs->xGetSystemCall(vfs, name));
    if (saved)
      vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(replacement));
  };
  replace("pwrite", g_pwrite, &DyingPwrite);
  replace("pwrite64", g_pwrite64, &DyingPwrite64);
  replace("write", g_write, &DyingWrite);
}

// Runs work in a child process that dies at its n-th write; the work reports each
// transaction it has committed. The number of transactions committed, and whether the
// child was killed.
struct ChildRun {
  int committed = 0;
  bool killed = false;
};
ChildRun RunAndKill(int n, const std::function<void(const std::function<void()>&)>& work) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    DieAtWrite(n);
    // Reporting is no write of SQLite's: it happens after a commit has returned and before
    // anything of the next transaction reaches a file.
    work([&] {
      const char done = 'c';
      (void)!::write(fds[1], &done, 1);
    });
    _exit(0);
  }
  close(fds[1]);
  ChildRun run;
  char byte;
  while (read(fds[0], &byte, 1) == 1)
    ++run.committed;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
  run.killed = WIFSIGNALED(status);
  return run;
}

// What the table holds: its rows and how many were changed.
constexpr const char* kState = "SELECT count(*) || '/' || total(v LIKE 'changed%') FROM t";

struct CrashCase {
  const char* what;
  const char* journal_mode;
  bool rekey;  // the work is a rekey to "new key" rather than two transactions
};

// After a crash: a connection without the key and one with a wrong key come first; they
// must leave the recovery data alone or recover correctly. Then the state under each key
// that yields an intact database.
std::vector<std::pair<std::string, std::string>> OpenAfterCrash(const std::string& path) {
  {
    Db keyless(path);
    keyless.Query("SELECT count(*) FROM t");
  }
  {
    Db wrong(path);
    Key(wrong, "wrong key");
    wrong.Query("SELECT count(*) FROM t");
  }
  std::vector<std::pair<std::string, std::string>> intact;
  for (const std::string key : {"right key", "new key"}) {
    Db db(path);
    Key(db, key);
    if (db.Query("PRAGMA integrity_check") == "ok")
      intact.emplace_back(key, db.Query(kState));
  }
  return intact;
}

TEST_F(PageCodecTest, EveryConnectionRecoversACrashedTransaction) {
  const CrashCase cases[] = {
      {"rollback journal", "delete", false},   {"persistent journal", "persist", false},
      {"write-ahead log", "wal", false},       {"rekey, rollback journal", "delete", true},
      {"rekey, write-ahead log", "wal", true},
  };
  const int kill_points[] = {1, 2, 3, 4, 6, 9, 13, 19, 27, 40, 60, 90, 140, 220, 350, 1000000};
  for (const auto& c : cases) {
    std::set<std::string> seen_states;
    bool recovered_from_log = false;
    for (const int n : kill_points) {
      const std::string name = std::string(c.what) + " " + std::to_string(n);
      const std::string path = dir_.File(name + ".db");
      {
        Db db(path);
        ASSERT_EQ(Key(db, "right key"), SQLITE_OK);
        db.Query(std::string("PRAGMA journal_mode=") + c.journal_mode);
        ASSERT_EQ(db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                          " WHERE i < 300) INSERT INTO t SELECT i, printf('row %d %s', i,"
                          " hex(randomblob(100))) FROM n;"),
                  SQLITE_OK);
      }
      const ChildRun run = RunAndKill(n, [&](const std::function<void()>& committed) {
        Db db(path);
        Key(db, "right key");
        // A small cache: pages of an open transaction reach the database or the log.
        db.Exec("PRAGMA cache_size=5; PRAGMA wal_autocheckpoint=0");
        if (c.rekey) {
          if (sqlite3_rekey(db.get(), "new key", 7) == SQLITE_OK)
            committed();
          return;
        }
        if (db.Exec("BEGIN; UPDATE t SET v = 'changed ' || v WHERE id <= 150;"
                    "INSERT INTO t SELECT id + 300, v FROM t WHERE id <= 100; COMMIT;") ==
            SQLITE_OK)
          committed();
        if (db.Exec("BEGIN; UPDATE t SET v = 'changed ' || v WHERE id > 150;"
                    "DELETE FROM t WHERE id > 350; COMMIT;") == SQLITE_OK)
          committed();
      });
      const bool log_left =
          (std::filesystem::exists(path + "-journal") &&
           std::filesystem::file_size(path + "-journal") > 0) ||
          (std::filesystem::exists(path + "-wal") && std::filesystem::file_size(path + "-wal") > 0);
      const auto intact = OpenAfterCrash(path);
      ASSERT_EQ(intact.size(), 1u) << name << (run.killed ? ", killed" : ", finished");
      const auto& [key, state] = intact.front();
      if (c.rekey) {
        // The rows are those committed before; the key is the new one once the rekey
        // has returned.
        EXPECT_EQ(state, "300/0.0") << name;
        EXPECT_EQ(key, run.committed ? "new key" : "right key") << name;
      } else {
        // Exactly what was committed: before the first transaction, after it, after both.
        const char* const states[] = {"300/0.0", "400/250.0", "350/350.0"};
        EXPECT_EQ(key, "right key") << name;
        EXPECT_EQ(state, states[run.committed]) << name;
      }
      seen_states.insert(key + " " + state);
      recovered_from_log |= run.killed && log_left;
    }
    // The kill points cover crashes with recovery data on disk, and more than one outcome.
    EXPECT_TRUE(recovered_from_log) << c.what;
    EXPECT_GT(seen_states.size(), 1u) << c.what;
  }
}

// Every regular file the process has open, deleted ones (temporary files) too, holds
// the marker only enciphered.
bool MarkerInAnOpenFile() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(entry.path(), error))
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(kMarker) != std::string::npos)
      return true;
  }
  return false;
}

TEST_F(PageCodecTest, TemporaryFilesOfAKeyedDatabaseHoldNoPlainPage) {
  const std::string path = dir_.File("temporary.db");
  Db db(path);
  ASSERT_EQ(Key(db, "temporary key"), SQLITE_OK);
  ASSERT_EQ(db.Exec("PRAGMA temp_store=FILE; CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                    " WHERE i < 2000) INSERT INTO t SELECT i, '" +
                    kMarker + "' || hex(randomblob(60)) FROM n;"),
            SQLITE_OK);
  // Looked at while the statements run: a savepoint's statement journal and VACUUM's
  // copy of the database exist only then.
  static bool found = false;
  found = false;
  sqlite3_progress_handler(
      db.get(), 5000,
      [](void*) {
        found = found || MarkerInAnOpenFile();
        return 0;
      },
      nullptr);
  struct Step {
    const char* what;
    std::string sql;
  };
  const Step steps[] = {
      {"statement journal",
       "BEGIN; UPDATE t SET v = v || 'x'; SAVEPOINT s; UPDATE t SET v = v || 'y';"
       " RELEASE s; COMMIT;"},
      {"vacuum", "VACUUM"},
  };
  for (const auto& step : steps) {
    found = false;
    EXPECT_EQ(db.Exec(step.sql), SQLITE_OK) << step.what;
    EXPECT_FALSE(found) << step.what;
  }
  sqlite3_progress_handler(db.get(), 0, nullptr, nullptr);
  EXPECT_EQ(db.Query("SELECT count(*) FROM t WHERE v LIKE '%xy'"), "2000");
}

TEST_F(PageCodecTest, KeyPragmaKeysTheDatabaseAndRekeyPragmaFailsLoudly) {
  const std::string path = dir_.File("pragma.db");
  {
    Db db(path);
    EXPECT_EQ(db.Query("PRAGMA key='pragma key'"), "ok");
    ASSERT_EQ(db.Exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('" + kMarker + "');"),
              SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db.get(), "PRAGMA rekey='other'", nullptr, nullptr, &message),
              SQLITE_ERROR);
    EXPECT_NE(message, nullptr);
    sqlite3_free(message);
  }
  const std::string bytes = dir_.Read("pragma.db");
  EXPECT_NE(bytes.substr(0, 16), kHeader);
  EXPECT_EQ(bytes.find(kMarker), std::string::npos);
  EXPECT_EQ(ReadWith(path, "pragma key"), kMarker);
  EXPECT_NE(ReadWith(path, "other"), kMarker);
  // The pragma on an attached schema keys that schema only.
  const std::string aux = dir_.File("pragma-aux.db");
  {
    Db db(dir_.File("pragma-main.db"));
    ASSERT_EQ(db.Exec("ATTACH '" + aux + "' AS aux"), SQLITE_OK);
    EXPECT_EQ(db.Query("PRAGMA aux.key='aux key'"), "ok");
    db.Exec("CREATE TABLE aux.t(v TEXT); INSERT INTO aux.t VALUES('" + kMarker + "');");
  }
  EXPECT_EQ(ReadWith(aux, "aux key"), kMarker);
  EXPECT_EQ(dir_.Read("pragma-aux.db").find(kMarker), std::string::npos);
}

}  // namespace
