// The update question in a real GTK dialog under the test display, answered with keys; a
// confirmed package lands in a temporary XDG download folder and is opened by the default
// handler that a test desktop entry registers for its type.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "assistant/alert_gtk/gtk_modal_alerts.h"
#include "assistant/self_update.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"
#include "tools/demobank/package_bytes.h"

namespace {

TempDir* g_home = nullptr;  // XDG folders of this test program, set before GTK starts

// Presses keys in this program's dialog titled "信息" once it shows; optionally keeps a
// picture of it.
std::thread AnswerWith(std::vector<std::string> keys, std::string picture = "") {
  return std::thread([keys = std::move(keys), picture = std::move(picture)] {
    const std::string pid = std::to_string(::getpid());
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
      gchar* out = nullptr;
      const char* argv[] = {"xdotool",   "search", "--onlyvisible", "--pid",
                            pid.c_str(), "--name", "^信息$",        nullptr};
      if (g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                       nullptr, &out, nullptr, nullptr, nullptr) &&
          out && *out)
        window = std::string(out).substr(0, std::string(out).find('\n'));
      g_free(out);
      if (window.empty())
        g_usleep(50000);
    }
    if (window.empty())
      return;
    g_usleep(300000);  // drawn and ready for keys
    if (!picture.empty()) {
      const char* shot[] = {"import", "-window", window.c_str(), picture.c_str(), nullptr};
      g_spawn_sync(nullptr, const_cast<char**>(shot), nullptr,
                   GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr);
    }
    // A dialog takes keys from the keyboard only, so it is given the focus first.
    const char* focus[] = {"xdotool", "windowfocus", "--sync", window.c_str(), nullptr};
    g_spawn_sync(nullptr, const_cast<char**>(focus), nullptr,
                 GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr);
    for (const auto& key : keys) {
      const char* argv[] = {"xdotool", "key", key.c_str(), nullptr};
      g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr);
      g_usleep(100000);
    }
  });
}

class UpdateQuestionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gdk_display_get_default())
      GTEST_SKIP() << "no display";
    std::filesystem::create_directories(g_home->File("res"));
    setenv("VELMORA_RESOURCES", (g_home->File("res") + "/").c_str(), 1);
    const std::string settings = g_home->Write("velmora.conf", "\n");
    setenv("VELMORA_SETTINGS", settings.c_str(), 1);
    bank_ = std::make_unique<admin_test::DemoBank>(settings, g_home->File("url"));
    setenv("VELMORA_SERVER_BASE", (bank_->base() + "Assistant_Manage_Interface_Tarnis/").c_str(),
           1);
    std::filesystem::remove_all(g_home->File("Downloads"));
    std::filesystem::remove(g_home->File("opened"));
    SelfUpdateHooks hooks;
    hooks.alerts = std::make_shared<GtkModalAlerts>();
    hooks.execute_js = [this](const std::string& js) { scripts_.push_back(js); };
    SetSelfUpdateHooks(hooks);  // open_file left to the desktop's default handler
  }
  void TearDown() override {
    SetSelfUpdateHooks({});
    bank_.reset();
  }
  std::string Package() { return bank_->packages() + "velmora-update.deb"; }

  std::unique_ptr<admin_test::DemoBank> bank_;
  std::vector<std::string> scripts_;
};

TEST_F(UpdateQuestionTest, YesByReturnDownloadsAndOpensWithTheDefaultHandler) {
  auto keys = AnswerWith({"Return"}, g_home->File("question.png"));
  UpdateSelf(Package(), false);
  keys.join();
  ASSERT_TRUE(
      admin_test::RunUntil([&] { return std::filesystem::exists(g_home->File("opened")); }));
  const std::string path = g_home->File("Downloads") + "/velmora-update.deb";
  std::string opened;
  std::getline(std::ifstream(g_home->File("opened")), opened);
  EXPECT_EQ(opened, path);
  EXPECT_EQ(g_home->Read("Downloads/velmora-update.deb"),
            demobank::PackageBytes("velmora-update.deb"));
  EXPECT_EQ(scripts_, (std::vector<std::string>{"showupdatetips();", "layer.closeAll();"}));
  if (const char* keep = std::getenv("VELMORA_TEST_PICTURES"))
    std::filesystem::copy_file(g_home->File("question.png"),
                               std::string(keep) + "/update-question.png",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(UpdateQuestionTest, NoOrEscapeFetchesNothing) {
  for (const std::vector<std::string>& answer :
       {std::vector<std::string>{"Tab", "space"}, std::vector<std::string>{"Escape"}}) {
    SCOPED_TRACE(answer.front());
    auto keys = AnswerWith(answer);
    UpdateSelf(Package(), false);
    keys.join();
    admin_test::RunUntil([] { return false; }, 1);
    EXPECT_TRUE(scripts_.empty());
    EXPECT_FALSE(std::filesystem::exists(g_home->File("Downloads")));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // GLib reads the XDG folders once: point them at the test's own before anything asks.
  TempDir home;
  g_home = &home;
  setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
  setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (home.File("data") + ":/usr/share").c_str(), 1);
  std::filesystem::create_directories(home.File("config"));
  std::filesystem::create_directories(home.File("data/applications"));
  home.Write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + home.File("Downloads") + "\"\n");
  // The default handler for the package's type: a recorder of the path it is given.
  const std::string opener = home.Write(
      "opener", "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + home.File("opened") + ".tmp\" && mv \"" +
                    home.File("opened") + ".tmp\" \"" + home.File("opened") + "\"\n");
  std::filesystem::permissions(opener, std::filesystem::perms(0755));
  home.Write("data/applications/velmora-test-opener.desktop",
             "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + opener +
                 " %f\nMimeType=application/vnd.debian.binary-package;\n");
  home.Write("config/mimeapps.list",
             "[Default "
             "Applications]\napplication/vnd.debian.binary-package=velmora-test-opener.desktop\n");
  gtk_init_check(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
