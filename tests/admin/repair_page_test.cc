// The assistant page's repair for real: the shipped assistant page in a real web view, the
// demo bank serving the real demo packages (tools/demobank/make-packages), and Debian's
// dpkg installing them as root. dpkg works on a private root of the test's own (the
// installer tool is a wrapper that adds --root), never on the machine's own package
// database, and the configuration's files are listed inside that root. The page is
// driven as a user drives it: its check button, its "一键修复" button, and the commands
// its software page sends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assistant/privileged/unique_fd.h"
#include "assistant/view/view_controller.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"
#include "tests/config/test_cipher.h"

namespace {

namespace fs = std::filesystem;
using admin_test::RunUntil;

constexpr char kComponents[] = "safe,sign,0,1,2";
constexpr char kMissing[] = "未安装";
constexpr char kIntact[] = "正常";

std::string Title(ViewController& vc) {
  const char* t = webkit_web_view_get_title(vc.webview());
  return t ? t : "";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Runs a program without a shell; whether it succeeded.
bool RunProgram(const std::vector<std::string>& argv, std::string& output) {
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                                nullptr, &out, nullptr, &status, nullptr);
  output = out ? out : "";
  g_free(out);
  return ran && g_spawn_check_wait_status(status, nullptr);
}

class RepairPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "the client starts the installer itself only as root";
    if (!gdk_display_get_default())
      GTEST_SKIP() << "no display";
    for (const char* tool : {"/usr/bin/dpkg", "/usr/bin/dpkg-deb"})
      ASSERT_EQ(::access(tool, X_OK), 0) << tool << " is missing";
    std::string output;
    ASSERT_TRUE(RunProgram(
        {std::string(VELMORA_SOURCE_DIR) + "/tools/demobank/make-packages",
         std::string(VELMORA_SOURCE_DIR) + "/tools/demobank/data/config.xml", dir_.File("built")},
        output))
        << "the demo packages were not built: " << output;

    // The private root: dpkg's database in it, and nothing installed.
    root_ = dir_.File("root");
    for (const char* folder :
         {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers", "var/log"})
      fs::create_directories(root_ + "/" + folder);
    dir_.Write("root/var/lib/dpkg/status", "");
    dir_.Write("root/var/lib/dpkg/available", "");
    fs::create_directories(dir_.File("tools"));
    tool_ = dir_.Write("tools/dpkg", "#!/bin/sh\nexec /usr/bin/dpkg --root='" + root_ +
                                         "' --log='" + root_ + "/var/log/dpkg.log' \"$@\"\n");
    ::chmod(tool_.c_str(), 0755);

    // The bank lists the components' files inside the private root and serves the packages.
    fs::create_directories(dir_.File("bank"));
    dir_.Write("bank/config.xml", Replace(dir_.Read("built/config.xml"), "\"/opt/velmora-demo/",
                                          "\"" + root_ + "/opt/velmora-demo/"));
    fs::create_directory_symlink(dir_.File("built/packages"), dir_.File("bank/packages"));
    setenv("VELMORA_DEMOBANK_DATA", dir_.File("bank").c_str(), 1);
    const std::string settings =
        dir_.Write("velmora.conf",
                   "gateway_id = 2718\nconfig_private_key = " + testing_cipher::ConfigKeyPath() +
                       "\ninstaller_tool = " + tool_ + "\n");
    setenv("VELMORA_SETTINGS", settings.c_str(), 1);
    bank_ = std::make_unique<admin_test::DemoBank>(settings, dir_.File("bank.url"));
    ASSERT_FALSE(bank_->base().empty()) << "the demo bank did not start";
    setenv("VELMORA_SERVER_BASE", (bank_->base() + "Assistant_Manage_Interface_Tarnis/").c_str(),
           1);

    // The shipped assistant page, with jQuery as the set-up copies it, and the shipped
    // uninstall packages.
    const std::string jquery = "/usr/share/javascript/jquery/jquery.min.js";
    ASSERT_TRUE(fs::exists(jquery)) << "libjs-jquery is missing (script/bootstrap)";
    fs::create_directories(dir_.File("Resources"));
    fs::copy(std::string(VELMORA_SOURCE_DIR) + "/resources/res", dir_.File("Resources/res"),
             fs::copy_options::recursive);
    fs::copy_file(jquery, dir_.File("Resources/res/js/jquery.min.js"));
    for (const auto& entry : fs::directory_iterator(dir_.File("built/uninstall")))
      fs::copy_file(entry.path(), dir_.File("Resources/" + entry.path().filename().string()));
    setenv("VELMORA_RESOURCES", (dir_.File("Resources") + "/").c_str(), 1);

    page_ = std::make_unique<ViewController>("/res/index_CN.html", 800, 580);
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), page_->view());
    gtk_widget_show_all(window_);
    ASSERT_TRUE(Shows("已就绪", "$('#summary-title').text()"))
        << "the page did not list the bank's components";
  }

  void TearDown() override {
    if (window_)
      gtk_widget_destroy(window_);
    page_.reset();
    bank_.reset();
    for (const char* name :
         {"VELMORA_DEMOBANK_DATA", "VELMORA_SETTINGS", "VELMORA_SERVER_BASE", "VELMORA_RESOURCES"})
      unsetenv(name);
  }

  // Whether the page's `expression` comes to read `expected`; fails naming what was awaited.
  ::testing::AssertionResult Shows(const std::string& expected, const std::string& expression) {
    std::string last;
    const bool seen = RunUntil(
        [&] {
          const std::string tag = "read " + std::to_string(++reads_) + ":";
          page_->evaluateJS("document.title = '" + tag + "' + (" + expression + ")");
          if (!RunUntil([&] { return Title(*page_).starts_with(tag); }, 10))
            return false;
          last = Title(*page_).substr(tag.size());
          return last == expected;
        },
        120);
    if (seen)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited for " << expression << " to read \"" << expected
                                         << "\"; it read \"" << last << "\"";
  }

  // The status texts of the components' rows: the first and the four others.
  static std::string Rows(const std::string& first, const std::string& others) {
    return first + "," + others + "," + others + "," + others + "," + others;
  }
  ::testing::AssertionResult RowsShow(const std::string& rows) {
    return Shows(rows, "'" + std::string(kComponents) +
                           "'.split(',').map(function (id) { return $('#state-c-' + id).text(); })"
                           ".join(',')");
  }
  void Click(const std::string& id) {
    page_->evaluateJS("document.getElementById('" + id + "').click()");
  }
  void Send(const std::string& command, const std::string& body) {
    page_->evaluateJS("Native.send('" + command + "', " + body + ")");
  }
  std::string Installed() {
    std::string output;
    RunProgram({tool_, "--list", "velmora-demo-*"}, output);
    std::istringstream lines(output);
    std::string line, installed;
    while (std::getline(lines, line)) {
      if (line.rfind("ii ", 0) == 0) {
        std::istringstream fields(line.substr(3));
        std::string name;
        fields >> name;
        installed += name + " ";
      }
    }
    return installed;
  }

  TempDir dir_;
  std::string root_, tool_;
  std::unique_ptr<admin_test::DemoBank> bank_;
  std::unique_ptr<ViewController> page_;
  GtkWidget* window_ = nullptr;
  int reads_ = 0;
};

TEST_F(RepairPageTest, RepairInstallsAndUninstallRemovesThroughDpkg) {
  Click("start-check");
  ASSERT_TRUE(RowsShow(Rows(kMissing, kMissing)));
  EXPECT_EQ(Installed(), "");

  // One component's repair.
  Send("fix_sys_single", "{params: 'safe', type: '0'}");
  ASSERT_TRUE(RowsShow(Rows(kIntact, kMissing)));
  EXPECT_EQ(Installed(), "velmora-demo-safe ");

  // "一键修复": every component that the check found missing.
  Click("fix-all");
  ASSERT_TRUE(RowsShow(Rows(kIntact, kIntact)));
  EXPECT_EQ(
      Installed(),
      "velmora-demo-ft velmora-demo-hdzb velmora-demo-safe velmora-demo-sign velmora-demo-wq ");
  Click("start-check");
  ASSERT_TRUE(Shows("您的网银环境安全", "$('#summary-title').text()"));

  // The software page's uninstall runs the shipped uninstall package; the check that
  // follows finds the component missing again, and a repair installs it once more.
  Send("change_software", "{params: 'safe', val: '0'}");
  ASSERT_TRUE(RowsShow(Rows(kMissing, kIntact)));
  EXPECT_FALSE(fs::exists(root_ + "/opt/velmora-demo/safe/libvelmorasafe.so"));
  EXPECT_EQ(Installed(),
            "velmora-demo-ft velmora-demo-hdzb velmora-demo-safe-uninstall velmora-demo-sign "
            "velmora-demo-wq ");
  Click("fix-all");
  ASSERT_TRUE(RowsShow(Rows(kIntact, kIntact)));
  EXPECT_TRUE(Shows("检测不会上传您的账户信息。", "$('#footnote').text()"))
      << "a repair that worked was told as a failure";
}

// dpkg's lock held by another package manager, then a broken package: each repair fails,
// and the page says so instead of showing the component repaired.
TEST_F(RepairPageTest, ARepairDpkgRefusesIsShownAsFailed) {
  privileged::UniqueFd lock(
      ::open((root_ + "/var/lib/dpkg/lock-frontend").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640));
  ASSERT_TRUE(lock.valid());
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(lock.get(), F_SETLK, &whole), 0);

  Click("start-check");
  ASSERT_TRUE(RowsShow(Rows(kMissing, kMissing)));
  Send("fix_sys", "{params: 'safe', type: '0'}");
  ASSERT_TRUE(
      Shows("安装失败：velmora-safe.deb（详情见系统日志），请稍后重试。", "$('#footnote').text()"));
  EXPECT_TRUE(RowsShow(Rows(kMissing, kMissing)));
  EXPECT_EQ(Installed(), "");

  // The other package manager is done; now the bank's package is broken (no Debian archive),
  // with the digest the stored configuration lists for it.
  lock.reset();
  const std::string broken = "not a Debian package\n";
  dir_.Write("built/packages/velmora-sign.deb", broken);
  std::string stored = dir_.Read("Resources/getXML4.txt");
  const size_t at = stored.find("\">velmora-sign.deb</installer>");
  ASSERT_NE(at, std::string::npos) << stored;
  gchar* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, broken.data(), broken.size());
  stored.replace(at - 32, 32, md5);
  g_free(md5);
  dir_.Write("Resources/getXML4.txt", stored);
  Send("fix_sys", "{params: 'sign', type: '0'}");
  ASSERT_TRUE(
      Shows("安装失败：velmora-sign.deb（详情见系统日志），请稍后重试。", "$('#footnote').text()"));
  EXPECT_TRUE(RowsShow(Rows(kMissing, kMissing)));
  EXPECT_EQ(Installed(), "");
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init_check(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
