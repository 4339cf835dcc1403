// The dispatch benchmark's program. A page posts to "JKEventHandler2" and waits for the
// answer, initCallBack(...), before it posts again; it times batches of such round trips
// and writes the per-round-trip times into its title, which this program prints.
//
//   --velmora   the assistant's ViewController and its dispatcher answer the post
//   --bare      a bare WebKitGTK script-message handler reads the same five settings with
//               one query of its own and answers with one script evaluation
//   --bare-set  the same bare handler reading them through the store's GetAllSet (the
//               earlier baseline, printed for reference)
//   --bare-json the one-query bare handler that also reads the body, as JSON text from the
//               web engine (what reading the body at all costs, printed for reference)
//
// usage: dispatch_bench --velmora|--bare|--bare-set|--bare-json --page PATH   (PATH inside
//        $VELMORA_RESOURCES)
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "assistant/settings_store.h"
#include "assistant/view/view_controller.h"
#include "base/res_path.h"

namespace {

void OnTitle(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (title && g_str_has_prefix(title, "done ")) {
    std::printf("%s\n", title + 5);
    std::fflush(stdout);
    gtk_main_quit();
  }
}

// The five settings in one query on a connection of the handler's own; the first row of a
// name counts, as the store's accessors read it.
AppSet ReadWithOneQuery() {
  AppSet set;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((GetResPath() + "Rovel.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name, type FROM flag1 WHERE name IN "
                           "('update','cycle','autostart','close','scaleindex') ORDER BY rowid",
                           -1, &stmt, nullptr) == SQLITE_OK) {
      bool seen[5] = {};
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const std::string_view name(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        const int value = sqlite3_column_int(stmt, 1);
        int32_t* fields[] = {&set.update, &set.cycle, &set.autostart, &set.close, &set.scaleindex};
        const char* names[] = {"update", "cycle", "autostart", "close", "scaleindex"};
        for (int i = 0; i < 5; ++i) {
          if (!seen[i] && name == names[i]) {
            *fields[i] = value;
            seen[i] = true;
          }
        }
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return set;
}

struct BareHandler {
  WebKitWebView* view = nullptr;
  bool use_store = false;  // read through GetAllSet instead of one query
  bool read_body = false;  // take the body as JSON text first
};

void OnBareMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const auto& handler = *static_cast<BareHandler*>(data);
  if (handler.read_body) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gchar* json = value ? jsc_value_to_json(value, 0) : nullptr;
    if (!json || !*json)
      std::fprintf(stderr, "dispatch bench: no body\n");
    g_free(json);
  }
  AppSet set;
  if (handler.use_store)
    GetAllSet(set);
  else
    set = ReadWithOneQuery();
  const std::string script = "initCallBack(" + std::to_string(set.update) + "," +
                             std::to_string(set.cycle) + "," + std::to_string(set.autostart) + "," +
                             std::to_string(set.close) + "," + std::to_string(set.scaleindex) +
                             ");";
  webkit_web_view_evaluate_javascript(handler.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  bool velmora = false;
  BareHandler bare;
  std::string page;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--velmora"))
      velmora = true;
    else if (!std::strcmp(argv[i], "--bare-set"))
      bare.use_store = true;
    else if (!std::strcmp(argv[i], "--bare-json"))
      bare.read_body = true;
    else if (!std::strcmp(argv[i], "--page") && i + 1 < argc)
      page = argv[++i];
  }
  if (page.empty()) {
    std::fprintf(stderr, "usage: %s --velmora|--bare|--bare-set|--bare-json --page PATH\n",
                 argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 480);

  std::unique_ptr<ViewController> vc;
  WebKitWebView* view = nullptr;
  if (velmora) {
    vc = std::make_unique<ViewController>(page, 480, 480);
    gtk_container_add(GTK_CONTAINER(window), vc->view());
    view = vc->webview();
  } else {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                        "user-content-manager", manager, nullptr));
    bare.view = view;
    g_signal_connect(manager, "script-message-received::JKEventHandler2", G_CALLBACK(OnBareMessage),
                     &bare);
    webkit_user_content_manager_register_script_message_handler(manager, "JKEventHandler2");
    g_object_unref(settings);
    g_object_unref(manager);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gchar* uri = g_filename_to_uri((GetResPath() + page.substr(1)).c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(view, uri);
    g_free(uri);
  }
  g_signal_connect(view, "notify::title", G_CALLBACK(OnTitle), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  vc.reset();
  return 0;
}
