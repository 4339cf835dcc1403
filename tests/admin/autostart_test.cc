// Start at login with the autostart folder in a temporary XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "assistant/auto_start.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"

namespace {

// Checks that AutoStartFor writes a desktop entry that starts exactly the given program, and that
// innerdeleteautostartFor removes that program's entries and leaves the rest alone. The fixture
// points XDG_CONFIG_HOME at a temporary folder during each test, to keep the user's own login
// entries out of it. WriteEntry plants entries by hand, and Entries lists what is left, sorted, so
// that it can be compared with a fixed list. The removal is expected to return true when it took
// something away and false when there was nothing to take.
class AutoStartTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    // With an error code, a missing autostart folder gives an empty list instead of an exception.
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(config_.File("autostart"), error))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void WriteEntry(const std::string& name, const std::string& exec) {
    std::filesystem::create_directories(config_.File("autostart"));
    config_.Write("autostart/" + name,
                  "[Desktop Entry]\nType=Application\nName=Velmora\nExec=" + exec + "\n");
  }

  TempDir config_;
  // The space in the path makes quoting in the Exec line necessary.
  const std::string program_ = "/opt/Velmora bundle/bin/Velmora";
};

TEST_F(AutoStartTest, AddedEntryStartsTheProgramAndIsRemovedByTheLoop) {
  AutoStartFor(program_);
  AutoStartFor(program_);  // adding twice keeps one entry file for this copy
  ASSERT_EQ(Entries().size(), 1u);
  const std::string text = config_.Read("autostart/" + Entries()[0]);
  EXPECT_NE(text.find("Exec=\"/opt/Velmora bundle/bin/Velmora\""), std::string::npos) << text;
  EXPECT_EQ(ExecProgram("\"/opt/Velmora bundle/bin/Velmora\""), program_);

  admin_test::LogWatch log;
  EXPECT_TRUE(innerdeleteautostartFor(program_));
  EXPECT_FALSE(innerdeleteautostartFor(program_));
  // One such line is expected over both calls together, the successful one and the empty one.
  EXPECT_EQ(log.count("oss is 0"), 1);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(AutoStartTest, RemovalTakesOnlyThisProgramsEntries) {
  WriteEntry("a.desktop", "\"/opt/Velmora bundle/bin/Velmora\"");
  WriteEntry("b.desktop", "'/opt/Velmora bundle/bin/Velmora' --hidden");
  WriteEntry("copy.desktop", "/home/u/Velmora/bin/Velmora");      // another copy
  WriteEntry("moved.desktop", "\"/opt/Old place/bin/Velmora\"");  // before a move
  // The program's path is only the beginning of this one, so a prefix comparison would wrongly
  // remove it.
  WriteEntry("prefix.desktop", "\"/opt/Velmora bundle/bin/Velmora2\"");
  WriteEntry("broken.desktop", "\"unterminated");
  // Names the program but lacks the .desktop ending, so it must stay.
  config_.Write("autostart/notes.txt", "Exec=/opt/Velmora bundle/bin/Velmora\n");

  EXPECT_TRUE(innerdeleteautostartFor(program_));  // both entries in one call
  EXPECT_FALSE(innerdeleteautostartFor(program_));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"broken.desktop", "copy.desktop", "moved.desktop",
                                                 "notes.txt", "prefix.desktop"}));
}

TEST_F(AutoStartTest, NoFolderMeansNothingToRemove) {
  EXPECT_FALSE(innerdeleteautostartFor(program_));
  EXPECT_FALSE(std::filesystem::exists(config_.File("autostart")));
}

// Quotes, dollars, backticks, percents and backslashes need escaping in an Exec line, and the
// removal has to undo it exactly: if the two sides disagreed, the path read back would differ from
// the program and the entry would stay.
TEST_F(AutoStartTest, PathsWithShellAndPercentCharactersRoundTrip) {
  for (const std::string& program : {std::string("/tmp/a\"b/$HOME/`x`/100%/bin/Velmora"),
                                     std::string("/tmp/back\\slash/bin/Velmora")}) {
    SCOPED_TRACE(program);
    AutoStartFor(program);
    EXPECT_TRUE(innerdeleteautostartFor(program));
    EXPECT_TRUE(Entries().empty());
  }
}

// The entries written for programs at awkward paths are valid desktop entries that start
// exactly that program: GLib's own loader takes them, and launching one runs the program.
TEST_F(AutoStartTest, EntriesForAwkwardPathsLoadAndStartTheProgram) {
  TempDir place;
  for (const std::string& folder : {std::string("100% sure"), std::string("a \"quoted\" $HOME `x`"),
                                    std::string("back\\slash %s %%"), std::string("plain")}) {
    SCOPED_TRACE(folder);
    // Each round starts with no entries, so Entries()[0] below is the one just written.
    std::filesystem::remove_all(config_.File("autostart"));
    const std::string program = place.File(folder) + "/Velmora";
    std::filesystem::create_directories(place.File(folder));
    // The program leaves a mark beside itself when it runs.
    place.Write(folder + "/Velmora", "#!/bin/sh\necho ran > \"$(dirname \"$0\")/ran\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    AutoStartFor(program);
    ASSERT_EQ(Entries().size(), 1u);
    const std::string entry = config_.File("autostart/" + Entries()[0]);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr) << "GLib refused the entry:\n"
                             << config_.Read("autostart/" + Entries()[0]);
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(info);
    // The launch does not wait for the script to finish, so its mark is waited for; comparing the
    // whole text passes over a file still being written.
    EXPECT_TRUE(admin_test::RunUntil([&] { return place.Read(folder + "/ran") == "ran\n"; }))
        << "the entry did not start " << program;
    EXPECT_TRUE(innerdeleteautostartFor(program));
    EXPECT_TRUE(Entries().empty());
  }
}

// A named pipe (or anything but a regular file) among the entries is never opened, so it
// cannot hold the removal up.
TEST_F(AutoStartTest, APipeAmongTheEntriesDoesNotBlock) {
  WriteEntry("a.desktop", "\"/opt/Velmora bundle/bin/Velmora\"");
  ASSERT_EQ(::mkfifo(config_.File("autostart/pipe.desktop").c_str(), 0600), 0);
  // Runs on its own thread so that a blocked open shows as a time-out. The future's destructor
  // waits for that thread, so it must be freed before the test can leave.
  auto removal = std::async(std::launch::async, [&] { return innerdeleteautostartFor(program_); });
  if (removal.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // Release every blocked open (each read opens anew), so that the test ends with its
    // failure.
    for (int i = 0;
         i < 1000 && removal.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready;
         ++i) {
      // With no reader waiting, this non-blocking open fails at once; with one, it succeeds and
      // frees the reader, and the close gives it end of file.
      const int fd = ::open(config_.File("autostart/pipe.desktop").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0)
        ::close(fd);
    }
    FAIL() << "the removal blocked on the named pipe";
  }
  EXPECT_TRUE(removal.get());
  EXPECT_EQ(Entries(), std::vector<std::string>{"pipe.desktop"});
}

// A regular file stands where the folder belongs, so no entry can be created; adding must still
// return normally, and the removal must report nothing taken.
TEST_F(AutoStartTest, UnwritableFolderIsQuiet) {
  config_.Write("autostart", "a file where the folder should be");
  AutoStartFor(program_);
  EXPECT_FALSE(innerdeleteautostartFor(program_));
}

}  // namespace
