// The update question in a real GTK dialog under the test display, answered with keys; a
// confirmed package lands in a temporary XDG download folder and is opened by the default
// handler that a test desktop entry registers for its type.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assistant/alert_gtk/gtk_modal_alerts.h"
#include "assistant/self_update.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"
#include "tools/demobank/package_bytes.h"

namespace {

TempDir* g_home = nullptr;  // XDG folders of this test program, set before GTK starts

// Runs an X tool and gives the lines of its standard output; none when it failed.
std::vector<std::string> Lines(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  std::vector<std::string> lines;
  if (g_spawn_sync(nullptr, argv.data(), nullptr,
                   GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                   &out, nullptr, &status, nullptr) &&
      g_spawn_check_wait_status(status, nullptr) && out) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
  }
  g_free(out);
  return lines;
}

// Runs an X tool and gives the first line of its standard output; empty when it failed.
std::string Tool(std::vector<std::string> args) {
  const std::vector<std::string> lines = Lines(std::move(args));
  return lines.empty() ? "" : lines.front();
}

// Presses keys in this program's dialog titled "信息" once it is on screen and has the
// keyboard focus, and waits until it has closed; optionally keeps a picture of it. When
// that does not come about within 30 s it closes the dialog itself, so the question's
// modal loop ends, and says why.
class Answerer {
 public:
  explicit Answerer(std::vector<std::string> keys, std::string picture = "")
      : thread_([this, keys = std::move(keys), picture = std::move(picture)] {
          failure_ = Answer(keys, picture);
          if (!failure_.empty())
            g_main_context_invoke(nullptr, CloseQuestion, nullptr);
          finished_ = true;
        }) {}
  // Empty when the keys were pressed in the dialog and it closed, else what did not
  // happen. The main loop runs meanwhile: it takes the closed dialog off the screen.
  std::string Join() {
    while (!finished_)
      g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
    thread_.join();
    return failure_;
  }

 private:
  // The program's visible dialog titled "信息" that was not answered before (one that was
  // may still be on screen for a moment after its answer), or nothing.
  static std::string NewQuestion(const std::string& pid) {
    std::string window;
    for (std::string w :
         Lines({"xdotool", "search", "--onlyvisible", "--pid", pid, "--name", "^信息$"})) {
      if (!Answered().count(w))
        window = w;
    }
    return window;
  }
  static bool Shown(const std::string& window, const std::string& pid) {
    for (std::string w :
         Lines({"xdotool", "search", "--onlyvisible", "--pid", pid, "--name", "^信息$"})) {
      if (w == window)
        return true;
    }
    return false;
  }
  static std::set<std::string>& Answered() {
    static std::set<std::string> answered;
    return answered;
  }

  static std::string Answer(const std::vector<std::string>& keys, const std::string& picture) {
    const std::string pid = std::to_string(::getpid());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string window;
    while (window.empty()) {
      if (std::chrono::steady_clock::now() > deadline)
        return "the question \"信息\" did not appear on screen within 30 s";
      window = NewQuestion(pid);
      if (window.empty())
        g_usleep(50000);
    }
    // A dialog takes keys from the keyboard only: the keys go out once it holds the focus,
    // which nothing else on the test's own display takes from it.
    while (Tool({"xdotool", "getwindowfocus"}) != window) {
      if (std::chrono::steady_clock::now() > deadline)
        return "the question \"信息\" did not get the keyboard focus within 30 s";
      Tool({"xdotool", "windowfocus", window});
    }
    if (!picture.empty())
      Tool({"import", "-window", window, picture});
    for (const auto& key : keys)
      Tool({"xdotool", "key", "--delay", "50", key});
    Answered().insert(window);
    while (Shown(window, pid)) {
      if (std::chrono::steady_clock::now() > deadline)
        return "the question \"信息\" did not close on its keys within 30 s";
      g_usleep(50000);
    }
    return "";
  }
  static gboolean CloseQuestion(gpointer) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
      if (GTK_IS_DIALOG(w->data))
        gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_DELETE_EVENT);
    }
    g_list_free(windows);
    return G_SOURCE_REMOVE;
  }

  std::string failure_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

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
  Answerer keys({"Return"}, g_home->File("question.png"));
  UpdateSelf(Package(), false);
  ASSERT_EQ(keys.Join(), "");
  ASSERT_TRUE(admin_test::RunUntil([&] { return std::filesystem::exists(g_home->File("opened")); }))
      << "the default handler was not given the package within 20 s";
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
    Answerer keys(answer);
    UpdateSelf(Package(), false);
    ASSERT_EQ(keys.Join(), "");
    // A yes would have told the bank's page at once, before the download started.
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
