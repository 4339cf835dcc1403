// The renderer module inside a real web process: the command line it is handed and the
// process kind it works out (needs a display).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "include/cef_app.h"
#include "include/wrapper/cef_library_loader.h"
#include "tests/engine/test_client.h"
#include "tests/engine/window_test_support.h"

namespace {

// Starts the engine with the probe module, loads a page that logs the types of the two bridge
// functions, and compares the report written by the web process with the exact text expected.
TEST(RendererProbeTest, WebProcessGetsTypeRendererThenTheApplicationsSwitchesInOrder) {
  std::string output =
      std::string(g_get_tmp_dir()) + "/velmora-probe-" + std::to_string(getpid()) + ".txt";
  // A leftover report would end the wait below too early, since the loop looks only for the file's
  // existence.
  std::remove(output.c_str());
  // Must be set before the engine starts, because the web process inherits its environment at
  // launch.
  g_setenv("VELMORA_PROBE_OUTPUT", output.c_str(), TRUE);

  void* module = nullptr;
  ASSERT_TRUE(cef_internal::LoadEngineModule(PROBE_ENGINE_MODULE_PATH, &module));
  CefRefPtr<TestApp> app = new TestApp();
  static char arg0[] = "renderer_probe_test";
  static char* argv[] = {arg0, nullptr};
  CefSettings settings;
  ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), settings, app.get(), nullptr));

  CefRefPtr<TestClient> client = new TestClient();
  // The probe is the plain build: its pages have no bridge.
  CefRefPtr<CefBrowser> browser = CefBrowserHost::CreateBrowserSync(
      CefWindowInfo(), client,
      "data:text/html,<script>console.log('bridge ' + typeof window.callc + ' ' + "
      "typeof window.cefval)</script>",
      CefBrowserSettings(), nullptr, nullptr);
  ASSERT_TRUE(browser);

  // Waits for both the report and the console line, which arrive independently. Matching only the
  // prefix lets a wrong result end the wait at once and fail the exact check later. The probe
  // renames a finished file into place, so once it exists it is complete.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (
      (!g_file_test(output.c_str(), G_FILE_TEST_EXISTS) || !client->SawPrefix("console bridge")) &&
      std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A plain expectation, so that the browser is still closed and the engine shut down after a
  // timeout.
  EXPECT_TRUE(g_file_test(output.c_str(), G_FILE_TEST_EXISTS))
      << "the web process wrote no probe report within 20 s";
  std::ifstream in(output);
  std::stringstream report;
  report << in.rdbuf();
  std::remove(output.c_str());

  EXPECT_TRUE(client->Saw("console bridge undefined undefined"));
  // The browser has to finish closing before CefShutdown, so the loop runs in between.
  browser->GetHost()->CloseBrowser(true);
  EXPECT_TRUE(RunMessageLoopFor(20)) << "the browser did not close within 20 s";
  CefShutdown();

  std::string program = std::string(PROBE_WEBEXT_DIR) + "/Velmora_Helper_renderer.so";
  // Order matters here: the module's own path stands in for the program name, then comes the type,
  // then the remaining switches.
  EXPECT_EQ(report.str(), "arg " + program +
                              "\n"
                              "arg --type=renderer\n"
                              "arg --use-mock-keychain\n"
                              "arg --enable-npapi\n"
                              "arg --allow-running-insecure-content\n"
                              "arg --enable-media-stream\n"
                              "arg --proxy-bypass-list=localhost,127.0.0.1\n"
                              "arg --bridge-origins=https://bank.test\n"
                              "kind 1\n"
                              "type renderer\n"
                              "result 0\n");
}

}  // namespace
