// Page downloads in the assistant's own web view: a link of an assistant page to a listed
// file on the bank is not followed by the view; the file is fetched natively and lands in
// the user's XDG download folder, and the completion notice is given.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "assistant/page_downloads.h"
#include "assistant/view/view_controller.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"
#include "tools/demobank/package_bytes.h"

namespace {

TempDir* g_home = nullptr;

class RecordingAlerts : public ModalAlerts {
 public:
  int RunModal(const AlertSpec& alert) override {
    shown.push_back(alert);
    return 0;
  }
  std::vector<AlertSpec> shown;
};

std::string Title(ViewController& vc) {
  const char* t = webkit_web_view_get_title(vc.webview());
  return t ? t : "";
}

TEST(AssistantViewDownloadTest, LinkToListedFileLandsInDownloadFolder) {
  if (!gdk_display_get_default())
    GTEST_SKIP() << "no display";
  const std::string settings = g_home->Write("velmora.conf", "\n");
  admin_test::DemoBank bank(settings, g_home->File("bank.url"));
  ASSERT_FALSE(bank.base().empty()) << "the demo bank did not start";
  const std::string file_url = bank.packages() + "Statement.XLS";
  std::filesystem::create_directories(g_home->File("Resources/res"));
  g_home->Write("Resources/res/statements.html",
                "<!doctype html><html><head><meta charset=\"utf-8\"><title>ready</title></head>"
                "<body><a id=\"statement\" href=\"" +
                    file_url + "\">statement</a></body></html>");
  setenv("VELMORA_RESOURCES", (g_home->File("Resources") + "/").c_str(), 1);
  auto alerts = std::make_shared<RecordingAlerts>();
  SetPageDownloadAlerts(alerts);

  {
    ViewController vc("/res/statements.html", 400, 300);
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), vc.view());
    gtk_widget_show_all(window);
    ASSERT_TRUE(admin_test::RunUntil([&] { return Title(vc) == "ready"; })) << Title(vc);

    vc.evaluateJS("document.getElementById('statement').click()");
    ASSERT_TRUE(admin_test::RunUntil([&] { return alerts->shown.size() == 1; }))
        << "no completion notice";
    EXPECT_EQ(g_home->Read("Downloads/Statement.XLS"), demobank::PackageBytes("Statement.XLS"));
    EXPECT_EQ(alerts->shown[0].informative, "下载完成");
    // The view stayed on the assistant page.
    const char* uri = webkit_web_view_get_uri(vc.webview());
    EXPECT_TRUE(uri && g_str_has_suffix(uri, "/res/statements.html")) << (uri ? uri : "");
    gtk_widget_destroy(window);
  }
  SetPageDownloadAlerts(nullptr);
  unsetenv("VELMORA_RESOURCES");
}

// A download address that the view may follow: the file is fetched natively, and the view
// must not start a download of its own into the same path, which would fail on the file
// just saved and take it away (and a file the user had under that name with it).
TEST(AssistantViewDownloadTest, AllowedDownloadAddressSavesOneFileAndStaysOnThePage) {
  if (!gdk_display_get_default())
    GTEST_SKIP() << "no display";
  const std::string settings = g_home->Write("velmora.conf", "\n");
  admin_test::DemoBank bank(settings, g_home->File("bank.url"));
  ASSERT_FALSE(bank.base().empty()) << "the demo bank did not start";
  std::filesystem::create_directories(g_home->File("Downloads"));
  g_home->Write("Downloads/Download.deb", "the user's own older file");
  std::filesystem::create_directories(g_home->File("Resources/res"));
  g_home->Write("Resources/res/offer.html",
                "<!doctype html><html><head><meta charset=\"utf-8\"><title>ready</title></head>"
                "<body><a id=\"get\" href=\"" +
                    bank.packages() + "Download.deb\">get</a></body></html>");
  setenv("VELMORA_RESOURCES", (g_home->File("Resources") + "/").c_str(), 1);
  auto alerts = std::make_shared<RecordingAlerts>();
  SetPageDownloadAlerts(alerts);

  {
    ViewController vc("/res/offer.html", 400, 300);
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), vc.view());
    gtk_widget_show_all(window);
    ASSERT_TRUE(admin_test::RunUntil([&] { return Title(vc) == "ready"; })) << Title(vc);
    struct Seen {
      int view_downloads = 0;
      int failed_loads = 0;
    } seen;
    const gulong download_handler =
        g_signal_connect(webkit_web_view_get_context(vc.webview()), "download-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, Seen* s) {
                           ++s->view_downloads;
                           webkit_download_cancel(download);
                         }),
                         &seen);
    g_signal_connect(vc.webview(), "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, Seen* s) {
                       ++s->failed_loads;
                       return FALSE;
                     }),
                     &seen);

    vc.evaluateJS("document.getElementById('get').click()");
    // Both ends: the native save announced, and the view done with the navigation (its
    // response ignored, or, wrongly, a download of its own started).
    ASSERT_TRUE(admin_test::RunUntil([&] {
      return alerts->shown.size() == 1 && seen.failed_loads + seen.view_downloads > 0;
    })) << "alerts "
        << alerts->shown.size() << ", view downloads " << seen.view_downloads << ", failed loads "
        << seen.failed_loads;
    EXPECT_EQ(seen.view_downloads, 0) << "the view started a download of its own";
    EXPECT_EQ(alerts->shown[0].informative, "下载完成");
    EXPECT_EQ(g_home->Read("Downloads/Download.deb"), demobank::PackageBytes("Download.deb"));
    const char* uri = webkit_web_view_get_uri(vc.webview());
    EXPECT_TRUE(uri && g_str_has_suffix(uri, "/res/offer.html")) << (uri ? uri : "");
    g_signal_handler_disconnect(webkit_web_view_get_context(vc.webview()), download_handler);
    gtk_widget_destroy(window);
  }
  SetPageDownloadAlerts(nullptr);
  unsetenv("VELMORA_RESOURCES");
}

}  // namespace

int main(int argc, char** argv) {
  // The download folder is read once per process: it is set before anything asks for it.
  TempDir home;
  g_home = &home;
  setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
  std::filesystem::create_directories(home.File("config"));
  home.Write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + home.File("Downloads") + "\"\n");
  gtk_init_check(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
