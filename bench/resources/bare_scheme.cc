// The engine's own floor for local pages: a bare WebKitGTK window whose custom scheme
// "bare" serves the files of one folder from memory, with nothing else in the path.
// Also opens file:// addresses, for comparison.
//
// usage: resources_bare_webkit --dir DIR --url URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace {

// Filled once by LoadFolder before the main loop starts and only read after that, so ServeBare
// finds every request's bytes already in memory. Keys are paths relative to the folder, without a
// leading slash; the map keeps its reference to each buffer until the process ends.
std::map<std::string, GBytes*> g_files;

// The match is on the last dot onwards and is case-sensitive: "js/app.min.js" gives ".js", while
// "A.PNG" falls through to text/html, as does a name without a dot.
const char* MimeFor(const std::string& path) {
  static const std::map<std::string, const char*> kTypes = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},   {".svg", "image/svg+xml"},  {".json", "application/json"},
      {".webm", "video/webm"},
  };
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos) {
    auto it = kTypes.find(path.substr(dot));
    if (it != kTypes.end())
      return it->second;
  }
  return "text/html";
}

void LoadFolder(const std::string& dir) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file())
      continue;
    // Read straight into the buffer the bytes are served from: no copy at rest.
    gchar* data = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(entry.path().c_str(), &data, &size, nullptr))
      continue;
    // With the folder /site, the file /site/js/app.js is stored as "js/app.js", the form ServeBare
    // looks up.
    const std::string rel = std::filesystem::relative(entry.path(), dir).string();
    // The GBytes takes over the buffer, so it must not be freed here.
    g_files[rel] = g_bytes_new_take(data, size);
  }
}

void ServeBare(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // The request path begins with a slash and the keys do not; without this no lookup would match.
  while (!path.empty() && path[0] == '/')
    path.erase(0, 1);
  if (path.empty())
    path = "index.html";
  auto it = g_files.find(path);
  if (it == g_files.end()) {
    // A request must be finished on this path too, or the page would keep waiting for it.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream reads from the stored buffer and holds its own reference, so repeated requests
  // share one copy.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(it->second);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(it->second)));
  const char* type = MimeFor(path);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  // The response takes ownership of the headers, which is why only the response and the stream are
  // released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, url;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir"))
      dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--url"))
      url = argv[i + 1];
  }
  if (dir.empty() || url.empty()) {
    fprintf(stderr, "usage: %s --dir DIR --url URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  // The folder is loaded and the scheme registered before the first address is opened, so reading
  // from disk does not fall within the page load.
  LoadFolder(dir);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", ServeBare, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Lets pages make cross-origin requests to this scheme, which the engine would otherwise refuse.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
