// The baseline of the bridge benchmark: a bare WebKitGTK window whose web-process
// extension (bare_bridge_extension.cc) offers window.barecall. Each call arrives here as
// one user message "getdb"; the answer is the settings snapshot built in this process by
// the same getdbcef() that Velmora uses, on the Rovel.db of the Resources folder
// ($VELMORA_RESOURCES), sent back as the message's reply.
//
// usage: bridge_bare_webkit --extensions DIR --url URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "assistant/settings_snapshot.h"

namespace {

gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), "getdb") != 0)
    return FALSE;
  const std::string snapshot = getdbcef();
  webkit_user_message_send_reply(
      message, webkit_user_message_new("getdb", g_variant_new_string(snapshot.c_str())));
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string extensions, url;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--extensions"))
      extensions = argv[i + 1];
    else if (!std::strcmp(argv[i], "--url"))
      url = argv[i + 1];
  }
  if (extensions.empty() || url.empty()) {
    std::fprintf(stderr, "usage: %s --extensions DIR --url URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 720);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
