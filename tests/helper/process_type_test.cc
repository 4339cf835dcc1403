// The helper's choice of process kind, its argument handling and the plain renderer
// object's message contract.
#include <gtest/gtest.h>

#include "helper/client_app.h"
#include "helper/client_app_renderer.h"
#include "helper/extension_arguments.h"

namespace {

// Puts a program name in front, since the first argv entry is taken as the program and not as a
// switch; an empty list thus still gives a valid line. The list is taken by value, leaving the
// caller's cases unchanged.
CefRefPtr<CefCommandLine> Line(std::vector<const char*> args) {
  args.insert(args.begin(), "Velmora_Helper");
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(static_cast<int>(args.size()), args.data());
  return line;
}

// No type switch means the browser process, and only the exact, case-sensitive value renderer
// means a renderer. Everything else is Other, including a trailing space, an empty value and a
// switch without a value.
TEST(ProcessTypeTest, TheTypeSwitchChoosesTheKind) {
  struct Case {
    std::vector<const char*> args;
    client::ProcessKind kind;
  } cases[] = {
      {{}, client::Browser},
      {{"--enable-npapi", "page.html"}, client::Browser},
      {{"--type=renderer"}, client::Renderer},
      {{"--use-mock-keychain", "--type=renderer", "--enable-npapi"}, client::Renderer},
      {{"--type=Renderer"}, client::Other},
      {{"--type=RENDERER"}, client::Other},
      {{"--type=renderer "}, client::Other},
      {{"--type=render"}, client::Other},
      {{"--type=gpu-process"}, client::Other},
      {{"--type=utility"}, client::Other},
      {{"--type="}, client::Other},
      {{"--type"}, client::Other},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* a : c.args)
      shown += std::string(a) + " ";
    EXPECT_EQ(client::ClientApp::GetProcessType(Line(c.args)), c.kind) << shown;
  }
  EXPECT_EQ(client::ClientApp::GetProcessType(nullptr), client::Browser);
  // Pins the number itself, as the kind can leave the program as a plain integer, for instance in
  // the renderer probe's report.
  EXPECT_EQ(static_cast<int>(client::Other), 3);
}

// Two shapes are accepted: a tuple whose first member is a string array, and a bare string array.
// Other types and null give an empty list, not a failure.
TEST(ExtensionArgumentsTest, TheCommandLineComesBackFromTheInitializationData) {
  struct Case {
    const char* variant;  // GVariant text form, or null
    std::vector<std::string> expected;
  } cases[] = {
      {"(['prog', '--type=renderer', '--enable-npapi'], @a{sv} {})",
       {"prog", "--type=renderer", "--enable-npapi"}},
      {"['prog', '--type=renderer']", {"prog", "--type=renderer"}},
      {"@as []", {}},
      {"('prog', 1)", {}},
      {"uint32 7", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    // A parsed variant starts with a floating reference; sinking it makes this test the owner,
    // which the unref below balances.
    GVariant* variant = c.variant ? g_variant_ref_sink(g_variant_new_parsed(c.variant)) : nullptr;
    EXPECT_EQ(client::ArgumentsFromInitializationData(variant), c.expected)
        << (c.variant ? c.variant : "null");
    if (variant)
      g_variant_unref(variant);
  }
  std::vector<std::string> arguments = {"a", "b"};
  std::vector<char*> argv = client::ArgvFor(arguments);
  // Two arguments give three entries, because argv ends with a null pointer.
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_STREQ(argv[1], "b");
  EXPECT_EQ(argv[2], nullptr);
}

TEST(ClientAppRendererTest, MessagesFromTheBrowserAreNotHandled) {
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer();
  EXPECT_EQ(app->GetRenderProcessHandler().get(), static_cast<CefRenderProcessHandler*>(app.get()));
  EXPECT_FALSE(app->GetBrowserProcessHandler());
  EXPECT_FALSE(app->OnProcessMessageReceived(nullptr, nullptr, PID_BROWSER,
                                             CefProcessMessage::Create("getdb")));
}

// EXPECT_DEATH runs the call in a child process, so the check ends that child and not the test
// program. The message is a regular expression, hence the escaped full stop.
TEST(ClientAppRendererDeathTest, AMessageFromAnotherRendererStopsTheProcess) {
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer();
  EXPECT_DEATH(app->OnProcessMessageReceived(nullptr, nullptr, PID_RENDERER,
                                             CefProcessMessage::Create("getdb")),
               "Check failed: source_process == PID_BROWSER\\.");
}

}  // namespace
