// Start at login with the autostart folder in a temporary XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assistant/auto_start.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"

namespace {

class AutoStartTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  std::vector<std::string> Entries() {
    std::vector<std::string> names;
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
  EXPECT_EQ(log.count("oss is 0"), 1);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(AutoStartTest, RemovalTakesOnlyThisProgramsEntries) {
  WriteEntry("a.desktop", "\"/opt/Velmora bundle/bin/Velmora\"");
  WriteEntry("b.desktop", "'/opt/Velmora bundle/bin/Velmora' --hidden");
  WriteEntry("copy.desktop", "/home/u/Velmora/bin/Velmora");      // another copy
  WriteEntry("moved.desktop", "\"/opt/Old place/bin/Velmora\"");  // before a move
  WriteEntry("prefix.desktop", "\"/opt/Velmora bundle/bin/Velmora2\"");
  WriteEntry("broken.desktop", "\"unterminated");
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

TEST_F(AutoStartTest, PathsWithShellAndPercentCharactersRoundTrip) {
  for (const std::string& program : {std::string("/tmp/a\"b/$HOME/`x`/100%/bin/Velmora"),
                                     std::string("/tmp/back\\slash/bin/Velmora")}) {
    SCOPED_TRACE(program);
    AutoStartFor(program);
    EXPECT_TRUE(innerdeleteautostartFor(program));
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(AutoStartTest, UnwritableFolderIsQuiet) {
  config_.Write("autostart", "a file where the folder should be");
  AutoStartFor(program_);
  EXPECT_FALSE(innerdeleteautostartFor(program_));
}

}  // namespace
