// A blob download through a real WebKit web view: the page navigates to a blob address of
// an https origin, the navigation policy cancels it and runs the reader script, the page
// posts the content to "ReadBlobFile", and the data URL is saved into the download folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "assistant/page_downloads.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"

namespace {

// Follows one blob from page to disk. The page's script navigates to a blob address,
// OnDecidePolicy asks DecidePolicyForNavigationAction and hands it a way to run scripts in the
// same view, and OnReadBlobFile passes the text the page posts to simplewriteFIle. The test turns
// the main loop until a file appears in the download folder, then checks its name, its content and
// the recorded decisions. The folders are set up in main, before GTK starts and the test runs.
TempDir* g_home = nullptr;

struct Page {
  WebKitWebView* view = nullptr;
  std::vector<std::string> decisions;  // "allow URL" / "cancel URL"
};

gboolean OnDecidePolicy(WebKitWebView* view,
                        WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type,
                        gpointer data) {
  // FALSE leaves new-window and response decisions to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  auto* page = static_cast<Page*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string url = webkit_uri_request_get_uri(request);
  const char* method = webkit_uri_request_get_http_method(request);
  const bool allow = DecidePolicyForNavigationAction(
      url, method ? method : "GET", "", [view](const std::string& script) {
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
      });
  page->decisions.push_back((allow ? "allow " : "cancel ") + url);
  if (allow)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

void OnReadBlobFile(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // A message that is not a string is dropped. The converted text belongs to the caller and is
  // freed after saving.
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    simplewriteFIle(text);
    g_free(text);
  }
}

TEST(BlobDownloadTest, BlobAddressIsReadBySaveScriptAndSaved) {
  // WebKitGTK needs a display even for the offscreen window used below.
  if (!gdk_display_get_default())
    GTEST_SKIP() << "no display";
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "ReadBlobFile");
  g_signal_connect(manager, "script-message-received::ReadBlobFile", G_CALLBACK(OnReadBlobFile),
                   nullptr);
  Page page;
  page.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
  g_signal_connect(page.view, "decide-policy", G_CALLBACK(OnDecidePolicy), &page);
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(page.view));
  gtk_widget_show_all(window);
  // The base address gives the page its https origin although the HTML comes from memory, and the
  // blob's address carries that origin. The short delay lets the page load before it navigates.
  webkit_web_view_load_html(
      page.view,
      "<html><body><script>"
      "var blob = new Blob(['<xml>saved from a blob</xml>'], {type: 'text/xml'});"
      "setTimeout(function () { location.href = URL.createObjectURL(blob); }, 100);"
      "</script></body></html>",
      "https://bank.example/statements/");
  const std::string folder = g_home->File("Downloads");
  auto saved = [&] {
    std::error_code error;
    return std::filesystem::exists(folder, error) && !std::filesystem::is_empty(folder, error);
  };
  ASSERT_TRUE(admin_test::RunUntil(saved, 20)) << "nothing saved";
  std::string name;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    name = e.path().filename().string();
  EXPECT_EQ(PathExtension(name), "xls") << name;  // an XML data URL with one comma
  EXPECT_EQ(g_home->Read("Downloads/" + name), "<xml>saved from a blob</xml>");
  bool cancelled_blob = false;
  // Searching backwards from position 0 is a prefix test; the rest of a blob address is a
  // generated identifier that the test cannot know.
  for (const auto& d : page.decisions)
    cancelled_blob = cancelled_blob || d.rfind("cancel blob:https://bank.example/", 0) == 0;
  EXPECT_TRUE(cancelled_blob);
  // The policy handler holds a pointer to the local page, so the view goes with its window before
  // page does.
  gtk_widget_destroy(window);
  g_object_unref(manager);
}

}  // namespace

int main(int argc, char** argv) {
  TempDir home;
  g_home = &home;
  setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
  std::filesystem::create_directories(home.File("config"));
  // GLib reads the download folder from this file and keeps the answer, so the file and the
  // variable must be in place before the first lookup.
  home.Write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + home.File("Downloads") + "\"\n");
  // Unlike gtk_init, this returns when there is no display instead of ending the program, so the
  // test can skip itself.
  gtk_init_check(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
