// The application object's switches and scheme, and the engine settings of the browser
// process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_command_line.h"
#include "shell/main_settings.h"
#include "base/res_path.h"
#include "shell/simple_app.h"
#include "shell/simple_handler.h"
#include "tests/shell/fake_engine.h"

namespace {

std::vector<std::string> Argv(CefRefPtr<CefCommandLine> command_line) {
  std::vector<CefString> argv;
  command_line->GetArgv(argv);
  std::vector<std::string> out;
  for (const auto& a : argv)
    out.push_back(a.ToString());
  return out;
}

// args must begin with the program name, since InitFromArgv takes argv[0] as the program.
CefRefPtr<CefCommandLine> CommandLine(std::vector<const char*> args) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(static_cast<int>(args.size()), args.data());
  return command_line;
}

// Builds a command line as each process kind would get it, runs the matching callback and compares
// the whole argument list, so order, duplicates and stray switches all count.
TEST(SimpleAppTest, AppendsEachProcessKindsSwitchesInOrderAfterTheExistingOnes) {
  struct Case {
    const char* what;
    bool child;
    std::vector<const char*> args;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"browser process",
       false,
       {"/opt/Velmora/bin/Velmora", "--enable-chrome-runtime"},
       {"/opt/Velmora/bin/Velmora", "--enable-chrome-runtime", "--use-mock-keychain",
        "--allow-running-insecure-content", "--enable-media-stream", "--persist-session-cookies=0",
        "--proxy-bypass-list=localhost,127.0.0.1,::1"}},
      // "--enable-npapi" is handed over with its dashes and must not gain more; the
      // sub-processes get no cookie switch and no "::1".
      {"renderer",
       true,
       {"Velmora_Helper_renderer", "--type=renderer"},
       {"Velmora_Helper_renderer", "--type=renderer", "--use-mock-keychain", "--enable-npapi",
        "--allow-running-insecure-content", "--enable-media-stream",
        "--proxy-bypass-list=localhost,127.0.0.1",
        // The bridge's senders: the start page and the deployment's further origins.
        "--bridge-origins=https://bank.example/login https://www.bank.example,http://127.0.0.1:8080",
        "--bridge-max-message-bytes=1000",
        // What a page's unhandled messages may hold, for the engine of the web process.
        "--max-pending-message-bytes=5000"}},
  };
  // The environment is filled for both cases, yet only the renderer's list shows the bridge
  // switches. In --bridge-origins the start URL comes first, then a space, then the further
  // origins exactly as given.
  setenv("VELMORA_START_URL", "https://bank.example/login", 1);
  setenv("VELMORA_BRIDGE_ORIGINS", "https://www.bank.example,http://127.0.0.1:8080", 1);
  setenv("VELMORA_BRIDGE_MAX_MESSAGE_BYTES", "1000", 1);
  setenv("VELMORA_BRIDGE_MAX_PENDING_BYTES", "5000", 1);
  CefRefPtr<SimpleApp> app(new SimpleApp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CefRefPtr<CefCommandLine> command_line = CommandLine(c.args);
    // The browser process and its children go through different callbacks. The empty first
    // argument is the process type CEF gives for the browser process.
    if (c.child)
      app->OnBeforeChildProcessLaunch(command_line);
    else
      app->OnBeforeCommandLineProcessing("", command_line);
    EXPECT_EQ(Argv(command_line), c.expected);
  }
  // Later tests can run in the same process and would otherwise inherit these values.
  unsetenv("VELMORA_START_URL");
  unsetenv("VELMORA_BRIDGE_ORIGINS");
  unsetenv("VELMORA_BRIDGE_MAX_MESSAGE_BYTES");
  unsetenv("VELMORA_BRIDGE_MAX_PENDING_BYTES");
}

// Takes the place of the engine's registrar and keeps each scheme name with its option bits, in
// call order. Returning true reports success to the app.
class RecordingRegistrar : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const CefString& scheme_name, int options) override {
    added.emplace_back(scheme_name.ToString(), options);
    return true;
  }
  std::vector<std::pair<std::string, int>> added;
};

TEST(SimpleAppTest, RegistersOnlyTheBrowserSchemeWithoutOptions) {
  CefRefPtr<SimpleApp> app(new SimpleApp);
  RecordingRegistrar registrar;
  app->OnRegisterCustomSchemes(&registrar);
  ASSERT_EQ(registrar.added.size(), 1u);
  EXPECT_EQ(registrar.added[0].first, "browser");
  // Zero means that no scheme option is set, so the scheme isn't registered as standard, secure or
  // local.
  EXPECT_EQ(registrar.added[0].second, 0);
}

// GetDefaultClient follows the life of the SimpleHandler: null before one exists, that handler
// while the inner scope holds it, and null again once the scope drops its reference. A lasting
// reference kept inside the app would break the final check.
TEST(SimpleAppTest, DefaultClientIsTheBrowserClientOnceItExists) {
  FakeEngine engine;
  CefRefPtr<SimpleApp> app(new SimpleApp);
  EXPECT_EQ(app->GetBrowserProcessHandler().get(), static_cast<CefBrowserProcessHandler*>(app));
  EXPECT_FALSE(app->GetDefaultClient());
  {
    CefRefPtr<SimpleHandler> handler(new SimpleHandler);
    EXPECT_EQ(app->GetDefaultClient().get(), static_cast<CefClient*>(handler.get()));
  }
  EXPECT_FALSE(app->GetDefaultClient());
}

TEST(SimpleAppDeathTest, ContextInitializedOffTheUiThreadStops) {
  // The statement under test starts a thread, so the threadsafe style is used: it runs the test
  // binary afresh for the child instead of only forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FakeEngine engine;
  CefRefPtr<SimpleApp> app(new SimpleApp);
  app->OnContextInitialized();  // on the UI thread: nothing happens
  // The failed check ends the child process, and the parent matches the child's error output
  // against this regular expression, hence the escaped brackets and full stop.
  EXPECT_DEATH(
      {
        std::thread other([&] { app->OnContextInitialized(); });
        other.join();
      },
      "Check failed: CefCurrentlyOn\\(TID_UI\\)\\.");
}

TEST(MainSettingsTest, FillsTheTableAndLeavesEverythingElseAtItsDefault) {
  setenv("VELMORA_RESOURCES", "/srv/velmora/Resources", 1);
  for (const bool chrome : {false, true}) {
    SCOPED_TRACE(chrome ? "with enable-chrome-runtime" : "without enable-chrome-runtime");
    CefSettings settings;
    // The second command line holds near misses, one switch name longer and one shorter, so only
    // an exact enable-chrome-runtime may turn chrome_runtime on.
    FillMainSettings(chrome ? CommandLine({"Velmora", "--enable-chrome-runtime"})
                            : CommandLine({"Velmora", "--enable-chrome-runtimes", "--chrome"}),
                     settings);
    EXPECT_EQ(settings.chrome_runtime, chrome ? 1 : 0);
    EXPECT_EQ(settings.no_sandbox, 1);
    // The folder is given without a trailing slash and comes back with one, the same form
    // GetResPath returns.
    EXPECT_EQ(settings.cache_path.ToString(), "/srv/velmora/Resources/");
    EXPECT_EQ(settings.cache_path.ToString(), GetResPath());
    EXPECT_EQ(settings.product_version.ToString(), "Chrome/91.0.4472.101 ZandriBrowser/1.0.0.3");
    EXPECT_EQ(settings.locale.ToString(), "zh-CN");
    EXPECT_EQ(settings.accept_language_list.ToString(), "zh_CN");

    // Comparing with a fresh CefSettings catches a field that FillMainSettings changes by mistake,
    // without repeating the engine's defaults here.
    const CefSettings defaults;
    EXPECT_EQ(settings.user_agent, defaults.user_agent);
    EXPECT_EQ(settings.log_file, defaults.log_file);
    EXPECT_EQ(settings.log_severity, defaults.log_severity);
    EXPECT_EQ(settings.javascript_flags, defaults.javascript_flags);
    EXPECT_EQ(settings.resources_dir_path, defaults.resources_dir_path);
    EXPECT_EQ(settings.locales_dir_path, defaults.locales_dir_path);
    EXPECT_EQ(settings.remote_debugging_port, 0);
    EXPECT_EQ(settings.multi_threaded_message_loop, 0);
    EXPECT_EQ(settings.external_message_pump, 0);
    EXPECT_EQ(settings.windowless_rendering_enabled, 0);
    EXPECT_EQ(settings.command_line_args_disabled, 0);
    EXPECT_EQ(settings.ignore_certificate_errors, 0);
    EXPECT_EQ(settings.persist_session_cookies, 0);
  }
  unsetenv("VELMORA_RESOURCES");
}

}  // namespace
