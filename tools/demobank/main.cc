// velmora_demobank [--port N] [--url-file FILE] [--settings FILE]
// Serves the demo bank on 127.0.0.1 (a free port unless --port is given), prints
// "demobank: <base url>" on standard output and runs until it is killed.
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/demobank/demo_bank.h"

// Takes options as name and value pairs, registers the route groups on one soup server, starts
// listening on loopback and then serves from a GLib main loop. Handlers receive a pointer to the
// DemoBank on this stack, so it has to outlive the server. Its base URL is known only after
// listening has succeeded, and no request is dispatched before the loop runs. An unknown option
// ends with code 2, a failed listen with 1.
int main(int argc, char** argv) {
  guint port = 0;
  std::string url_file;
  demobank::DemoBank bank;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port")) {
      port = static_cast<guint>(std::strtoul(argv[i + 1], nullptr, 10));
    } else if (!std::strcmp(argv[i], "--url-file")) {
      url_file = argv[i + 1];
    } else if (!std::strcmp(argv[i], "--settings")) {
      bank.settings_file = argv[i + 1];
    } else {
      std::fprintf(stderr, "demobank: unknown option %s\n", argv[i]);
      return 2;
    }
  }

  bank.server = soup_server_new("server-header", "VelmoraDemoBank", nullptr);
  demobank::RegisterEventRoutes(bank);
  demobank::RegisterLoginRoutes(bank);
  demobank::RegisterAssistantRoutes(bank);
  demobank::RegisterBenchRoutes(bank);
  demobank::RegisterBrowserRoutes(bank);
  demobank::RegisterPageEventRoutes(bank);
  demobank::RegisterCacheRoutes(bank);
  demobank::RegisterPackageRoutes(bank);
  demobank::RegisterBridgeAttackRoutes(bank);

  GError* error = nullptr;
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0, the default, lets the kernel pick a free port.
  GSocketAddress* address = g_inet_socket_address_new(loopback, port);
  g_object_unref(loopback);
  const gboolean ok = soup_server_listen(bank.server, address, SoupServerListenOptions(0), &error);
  g_object_unref(address);
  if (!ok) {
    std::fprintf(stderr, "demobank: cannot listen: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  // Asks the server for its address because the port may have been chosen by the kernel.
  GSList* uris = soup_server_get_uris(bank.server);
  char* uri = g_uri_to_string(static_cast<GUri*>(uris->data));
  bank.base_url = uri;
  g_free(uri);
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  std::printf("demobank: %s\n", bank.base_url.c_str());
  // On a pipe stdout is fully buffered, so without the flush a waiting parent would not see the
  // line.
  std::fflush(stdout);
  if (!url_file.empty()) {
    const std::string tmp = url_file + ".tmp";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // rename puts it under the name that readers watch.
    std::ofstream(tmp) << bank.base_url << "\n";
    std::rename(tmp.c_str(), url_file.c_str());
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_object_unref(bank.server);
  return 0;
}
