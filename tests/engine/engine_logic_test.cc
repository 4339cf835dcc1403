// How settings, switches, errors and console lines map onto the web engine.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>  // error domains only

#include "engine/console_text.h"
#include "engine/engine_options.h"
#include "engine/error_codes.h"
#include "engine/key_events.h"
#include "engine/menu_model_impl.h"
#include "engine/zoom.h"

namespace {

// Puts a placeholder program name at index 0, because argv conventionally starts with one. The
// switches a test passes then begin at index 1 and none of them is taken for the program.
CefRefPtr<CefCommandLine> Line(std::initializer_list<const char*> args) {
  std::vector<const char*> argv = {"program"};
  argv.insert(argv.end(), args);
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  return line;
}

// Three runs of ResolveEngineOptions: settings together with switches, switches over default
// settings, and two switches that contradict each other.
TEST(EngineOptionsTest, SettingsAndTheApplicationsSwitchesMapToEngineOptions) {
  CefSettings settings;
  settings.cache_path = "/bundle/Resources/";
  settings.product_version = "Chrome/91.0.4472.101 ZandriBrowser/1.0.0.3";
  settings.locale = "zh-CN";
  settings.accept_language_list = "zh_CN";
  auto options = engine::ResolveEngineOptions(
      settings,
      Line({"--use-mock-keychain", "--allow-running-insecure-content", "--enable-media-stream",
            "--persist-session-cookies=0", "--proxy-bypass-list=localhost,127.0.0.1,::1"}));
  EXPECT_EQ(options.data_directory, "/bundle/Resources/");
  EXPECT_EQ(options.product_version, "Chrome/91.0.4472.101 ZandriBrowser/1.0.0.3");
  // The list's "zh_CN" and the locale's "zh-CN" name the same language, and the result holds it
  // once, in the hyphenated form.
  EXPECT_EQ(options.languages, std::vector<std::string>{"zh-CN"});
  EXPECT_TRUE(options.enable_media_stream);
  // Follows from --use-mock-keychain. The last run below lacks that switch and expects false.
  EXPECT_TRUE(options.no_system_keyring);
  // A bypass list alone changes nothing: there is no proxy to bypass.
  EXPECT_FALSE(options.proxy_server.has_value());
  EXPECT_FALSE(options.no_proxy);
  // --allow-running-insecure-content was given above. It must not be widened into switching web
  // security off as a whole.
  EXPECT_FALSE(options.disable_web_security);
  EXPECT_FALSE(options.ignore_certificate_errors);

  // The settings are default ones here, so the values checked below can come from nothing but the
  // switches.
  auto proxied = engine::ResolveEngineOptions(
      CefSettings(),
      Line({"--proxy-server=proxy.example:3128", "--proxy-bypass-list= localhost , 127.0.0.1,,::1",
            "--ignore-certificate-errors", "--user-agent=Custom/1",
            "--autoplay-policy=no-user-gesture-required"}));
  // An ASSERT, since the next line dereferences the optional, which is undefined when it is empty.
  ASSERT_TRUE(proxied.proxy_server.has_value());
  EXPECT_EQ(*proxied.proxy_server, "proxy.example:3128");
  EXPECT_EQ(proxied.proxy_bypass, (std::vector<std::string>{"localhost", "127.0.0.1", "::1"}));
  EXPECT_TRUE(proxied.ignore_certificate_errors);
  EXPECT_EQ(proxied.user_agent, "Custom/1");
  EXPECT_TRUE(proxied.autoplay_without_gesture);

  // --no-proxy-server wins over --proxy-server: the server "p:1" is discarded rather than kept
  // beside the flag, so later code never sees both.
  auto direct = engine::ResolveEngineOptions(CefSettings(),
                                             Line({"--no-proxy-server", "--proxy-server=p:1"}));
  EXPECT_TRUE(direct.no_proxy);
  EXPECT_FALSE(direct.proxy_server.has_value());
  EXPECT_FALSE(direct.no_system_keyring);
}

TEST(EngineOptionsTest, LanguagesComeFromTheListOrElseTheLocale) {
  struct Case {
    const char* list;
    const char* locale;
    std::vector<std::string> expected;
  } cases[] = {
      {"zh_CN", "zh-CN", {"zh-CN"}},
      {"en-US, en ,,de_DE", "fr", {"en-US", "en", "de-DE"}},
      {"", "zh-CN", {"zh-CN"}},
      {" , ", "", {}},
  };
  // Entries keep their order, lose surrounding spaces and get a hyphen for an underscore. "en-US,
  // en ,,de_DE" thus gives three languages, and its locale "fr" is not added, because the locale
  // counts only when the list yields nothing.
  for (const Case& c : cases)
    EXPECT_EQ(engine::ResolveLanguages(c.list, c.locale), c.expected) << c.list;
}

// The "Version/18.0" token is what gets replaced. The text before it and the Safari token after it
// stay, so the product lands between them.
TEST(EngineOptionsTest, ProductVersionReplacesTheProductPartOfTheUserAgent) {
  const std::string webkit =
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/18.0 Safari/605.1.15";
  EXPECT_EQ(engine::ComposeUserAgent(webkit, "Chrome/91.0.4472.101 ZandriBrowser/1.0.0.3"),
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
            "Chrome/91.0.4472.101 ZandriBrowser/1.0.0.3 Safari/605.1.15");
  EXPECT_EQ(engine::ComposeUserAgent(webkit, ""), webkit);
  // Without a Version token there is nothing to replace, so the product is appended after a space.
  EXPECT_EQ(engine::ComposeUserAgent("Odd/1.0", "P/2"), "Odd/1.0 P/2");
}

// The lookup needs domain and code together, since codes are numbered separately within each
// domain. Cancellation shows up in more than one domain, and the WebKit and GIO forms both become
// ERR_ABORTED. An unknown domain falls back to ERR_FAILED whatever its code, as the row with code
// 7 shows.
TEST(ErrorCodesTest, LoadErrorsMapToTheLayersCodesAndNames) {
  struct Case {
    // Quarks are handed out at run time by function calls behind these macros, so the table is
    // built inside the test and can't be a compile-time constant.
    GQuark domain;
    int code;
    cef_errorcode_t expected;
    const char* name;
  } cases[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, ERR_ABORTED, "ERR_ABORTED"},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, ERR_UNKNOWN_URL_SCHEME,
       "ERR_UNKNOWN_URL_SCHEME"},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, ERR_FILE_NOT_FOUND,
       "ERR_FILE_NOT_FOUND"},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, ERR_CONNECTION_FAILED,
       "ERR_CONNECTION_FAILED"},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
       ERR_ABORTED, "ERR_ABORTED"},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, ERR_UNSAFE_PORT,
       "ERR_UNSAFE_PORT"},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, ERR_NAME_NOT_RESOLVED,
       "ERR_NAME_NOT_RESOLVED"},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, ERR_CONNECTION_REFUSED, "ERR_CONNECTION_REFUSED"},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, ERR_TIMED_OUT, "ERR_TIMED_OUT"},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, ERR_ABORTED, "ERR_ABORTED"},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, ERR_SSL_PROTOCOL_ERROR, "ERR_SSL_PROTOCOL_ERROR"},
      {g_quark_from_static_string("some-other-domain"), 7, ERR_FAILED, "ERR_FAILED"},
  };
  for (const Case& c : cases) {
    // The error is owned by this loop and freed at the end of the pass. The checks between are
    // EXPECTs, which don't return early and so can't skip the free.
    GError* error = g_error_new_literal(c.domain, c.code, "x");
    cef_errorcode_t code = engine::ErrorCodeForLoadError(error);
    EXPECT_EQ(code, c.expected) << g_quark_to_string(c.domain) << " " << c.code;
    // The name is looked up from the code actually returned, so one wrong mapping is reported both
    // as a number and as a readable name.
    EXPECT_EQ(engine::ErrorCodeName(code), c.name);
    g_error_free(error);
  }
  // A null error still counts as a failure and gets the general code.
  EXPECT_EQ(engine::ErrorCodeForLoadError(nullptr), ERR_FAILED);
}

TEST(ErrorCodesTest, EmptyAnswersAndRedirectLoopsHaveCodesOfTheirOwn) {
  // As WebKit reports them: a connection closed before any answer, and its own redirect
  // limit (no domain, code 0).
  struct Case {
    GQuark domain;
    int code;
    // The text matters for the redirect limit, which has no code of its own. With code 0 and no
    // domain, "Something else" stays ERR_FAILED, and so does the redirect text under the named
    // domain "WebKitInternal".
    const char* message;
    // Separates two meanings of the same partial-input error: before a response it is
    // ERR_EMPTY_RESPONSE, after one it is ERR_CONNECTION_CLOSED.
    bool after_response;
    cef_errorcode_t expected;
  } cases[] = {
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "Connection terminated unexpectedly", false,
       ERR_EMPTY_RESPONSE},
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "Connection terminated unexpectedly", true,
       ERR_CONNECTION_CLOSED},
      {g_quark_from_static_string(""), 0, "Load cannot follow more than 20 redirections", false,
       ERR_TOO_MANY_REDIRECTS},
      {0, 0, "Load cannot follow more than 20 redirections", false, ERR_TOO_MANY_REDIRECTS},
      {g_quark_from_static_string(""), 0, "Something else", false, ERR_FAILED},
      {g_quark_from_static_string("WebKitInternal"), 0,
       "Load cannot follow more than 20 redirections", false, ERR_FAILED},
  };
  for (const Case& c : cases) {
    // This error lives on the stack and borrows a string literal, so it must not reach
    // g_error_free. The cast only satisfies the field's type: the callee may read the message but
    // not write to it.
    GError error{c.domain, c.code, const_cast<char*>(c.message)};
    EXPECT_EQ(engine::ErrorCodeForLoadError(&error, c.after_response), c.expected) << c.message;
  }
  EXPECT_EQ(engine::ErrorCodeName(ERR_EMPTY_RESPONSE), "ERR_EMPTY_RESPONSE");
  EXPECT_EQ(engine::ErrorCodeName(ERR_TOO_MANY_REDIRECTS), "ERR_TOO_MANY_REDIRECTS");
  EXPECT_EQ(engine::ErrorCodeForTlsFlags(G_TLS_CERTIFICATE_UNKNOWN_CA), ERR_CERT_AUTHORITY_INVALID);
  // TLS flags are a bit mask and several can be set at once, while one code is returned. An
  // expired certificate from an unknown authority is reported by its date, so the order of the
  // tests on the mask matters.
  EXPECT_EQ(engine::ErrorCodeForTlsFlags(
                GTlsCertificateFlags(G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_UNKNOWN_CA)),
            ERR_CERT_DATE_INVALID);
  EXPECT_EQ(engine::ErrorCodeForTlsFlags(G_TLS_CERTIFICATE_BAD_IDENTITY),
            ERR_CERT_COMMON_NAME_INVALID);
}

TEST(ConsoleTextTest, UndefinedNamesAreWordedAsTheClientExpects) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ReferenceError: Can't find variable: showassitant",
       "Uncaught ReferenceError: showassitant is not defined"},
      {"ReferenceError: Can't find variable: ", "ReferenceError: Can't find variable: "},
      {"hello ReferenceError: Can't find variable: x",
       "hello ReferenceError: Can't find variable: x"},
      {"TypeError: undefined is not a function", "TypeError: undefined is not a function"},
      {"Uncaught (in promise) ReferenceError: Can't find variable: showassitant",
       "Uncaught (in promise) ReferenceError: showassitant is not defined"},
      {"Uncaught (in promise) TypeError: x", "Uncaught (in promise) TypeError: x"},
      {"Uncaught (in promise) ReferenceError: Can't find variable: ",
       "Uncaught (in promise) ReferenceError: Can't find variable: "},
      {"", ""},
  };
  // The wording changes only when the text starts with the engine's phrase and a name follows it.
  // "Can't find variable: showassitant" becomes "showassitant is not defined", with "Uncaught "
  // put in front. A promise rejection already carries "Uncaught (in promise) " and must not get a
  // second prefix. The phrase after "hello", or without a name, is passed through as it is.
  for (const Case& c : cases)
    EXPECT_EQ(engine::NormalizeConsoleText(c.in), c.out) << c.in;
}

TEST(ZoomTest, LevelsAndFactorsRoundTrip) {
  // Negative and fractional levels are included. The comparison has a tolerance because the two
  // conversions go through floating-point functions that round.
  for (double level : {-4.0, -2.0, -1.0, 0.0, 0.4, 1.0, 2.0, 4.0}) {
    EXPECT_NEAR(engine::ZoomLevelForFactor(engine::ZoomFactorForLevel(level)), level, 1e-12);
  }
  EXPECT_DOUBLE_EQ(engine::ZoomFactorForLevel(0.0), 1.0);
  // Each level multiplies the factor by 1.2, so level 2 gives 1.2 * 1.2 = 1.44 and level 0 gives
  // exactly 1.
  EXPECT_NEAR(engine::ZoomFactorForLevel(2.0), 1.44, 1e-12);
  // Zero and negative factors have no logarithm. They give level 0, the unzoomed state, instead of
  // an infinity or NaN.
  EXPECT_EQ(engine::ZoomLevelForFactor(0.0), 0.0);
  EXPECT_EQ(engine::ZoomLevelForFactor(-1.0), 0.0);
}

// Checks the whole event built from a GDK one. Letters give the same code in both cases (0x41 for
// a and A), while the keypad's 0 gives 0x60 and the top row's 0 gives 0x30.
TEST(KeyEventsTest, KeysGetTheirVirtualKeyCodesAndModifiers) {
  struct Case {
    guint keyval;
    guint state;
    // Passed beside the state because GDK_CONTROL_MASK doesn't tell left from right. It counts
    // only while Control is down: the row for plain "a" sets it and still expects no modifiers.
    bool left_control;
    int code;
    uint32_t modifiers;
  } cases[] = {
      {GDK_KEY_0, GDK_CONTROL_MASK, true, 0x30, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_LEFT},
      {GDK_KEY_0, GDK_CONTROL_MASK, false, 0x30, EVENTFLAG_CONTROL_DOWN},
      {GDK_KEY_KP_0, GDK_CONTROL_MASK, true, 0x60,
       EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_LEFT | EVENTFLAG_IS_KEY_PAD},
      {GDK_KEY_a, 0, true, 0x41, EVENTFLAG_NONE},
      {GDK_KEY_A, GDK_SHIFT_MASK, false, 0x41, EVENTFLAG_SHIFT_DOWN},
      {GDK_KEY_F5, 0, false, 0x74, EVENTFLAG_NONE},
      {GDK_KEY_Return, GDK_MOD1_MASK, false, 0x0D, EVENTFLAG_ALT_DOWN},
      {GDK_KEY_dead_acute, 0, false, 0, EVENTFLAG_NONE},
  };
  for (const Case& c : cases) {
    // Zeroed, so fields not set below, such as the window, are null or 0 and the conversion has to
    // manage without them.
    GdkEventKey event{};
    event.type = GDK_KEY_PRESS;
    event.keyval = c.keyval;
    event.state = c.state;
    // With no help from the key's position, the code must come from the keyval. The same 200 must
    // also come back unchanged as the native code.
    event.hardware_keycode = 200;  // no key of the US table
    CefKeyEvent key = engine::KeyEventFromGdk(&event, c.left_control, false);
    EXPECT_EQ(key.windows_key_code, c.code) << c.keyval;
    EXPECT_EQ(key.modifiers, c.modifiers) << c.keyval;
    EXPECT_EQ(key.native_key_code, 200);
    EXPECT_EQ(key.type, KEYEVENT_RAWKEYDOWN);
  }
  GdkEventKey release{};
  release.type = GDK_KEY_RELEASE;
  EXPECT_EQ(engine::KeyEventFromGdk(&release, false, false).type, KEYEVENT_KEYUP);
}

// The key's own meaning in the layout comes first and its place on the board second. Shift+0 gives
// a parenthesis, but the unshifted 0 leads to 0x30. The French A key at keycode 24 gives 0x41
// although a US board has Q there. A Cyrillic letter has no code of its own, so keycode 41 decides
// and gives 0x46, the F key.
TEST(KeyEventsTest, TheCodeFollowsTheKeyWhateverTheModifiersAndTheLayout) {
  struct Case {
    const char* what;
    guint keyval;     // what the key gave with the modifiers held
    guint unshifted;  // what it gives alone in the layout (0: not known)
    guint hardware;   // X keycode
    int code;
  } cases[] = {
      {"Shift+0 on a US keyboard", GDK_KEY_parenright, GDK_KEY_0, 19, 0x30},
      {"0 alone", GDK_KEY_0, GDK_KEY_0, 19, 0x30},
      {"Shift+0 with no keyboard map", GDK_KEY_parenright, 0, 19, 0x30},
      {"French top row, Shift gives 0", GDK_KEY_0, GDK_KEY_agrave, 19, 0x30},
      {"French top row alone", GDK_KEY_agrave, GDK_KEY_agrave, 19, 0x30},
      {"French A key (US Q place)", GDK_KEY_a, GDK_KEY_a, 24, 0x41},
      {"Russian letter on the US F key", GDK_KEY_Cyrillic_a, GDK_KEY_Cyrillic_a, 41, 0x46},
      {"German Shift+= is the 0 key", GDK_KEY_equal, GDK_KEY_0, 19, 0x30},
      {"Shift+minus", GDK_KEY_underscore, GDK_KEY_minus, 20, 0xBD},
      {"Shift+a", GDK_KEY_A, GDK_KEY_a, 38, 0x41},
      {"keypad 0 with Num Lock", GDK_KEY_KP_0, GDK_KEY_KP_Insert, 90, 0x60},
      {"keypad 0 without Num Lock", GDK_KEY_KP_Insert, GDK_KEY_KP_Insert, 90, 0x2D},
      {"F5", GDK_KEY_F5, GDK_KEY_F5, 71, 0x74},
      {"a key no table knows", GDK_KEY_dead_acute, GDK_KEY_dead_acute, 200, 0},
  };
  // Keypad keys go by the keyval, not the unshifted one: with Num Lock the 0 key gives 0x60 though
  // its unshifted value is Insert, and without it 0x2D. A key that neither the keyvals nor the US
  // table know gives 0.
  for (const Case& c : cases)
    EXPECT_EQ(engine::WindowsKeyCodeForKey(c.keyval, c.unshifted, c.hardware), c.code) << c.what;
}

TEST(MenuModelTest, ItemsCanBeRemovedReplacedAndFoundById) {
  CefRefPtr<engine::MenuModelImpl> model = new engine::MenuModelImpl();
  model->AddItem(MENU_ID_BACK, "Back");
  // A separator takes an index and counts as an item, which is why Copy is found at 2 below.
  model->AddSeparator();
  model->AddItem(MENU_ID_COPY, "Copy");
  EXPECT_EQ(model->GetCount(), 3u);
  EXPECT_EQ(model->GetIndexOf(MENU_ID_COPY), 2);
  EXPECT_EQ(model->GetIndexOf(-1), -1);  // separators are not found by id
  EXPECT_TRUE(model->Remove(MENU_ID_BACK));
  // The id is gone after the first removal, so the second reports false and removes nothing.
  EXPECT_FALSE(model->Remove(MENU_ID_BACK));
  // Inserting at 0 pushes the rest down: the model is now Tools, separator, Copy, and the
  // separator is found at index 1 below.
  EXPECT_TRUE(model->InsertItemAt(0, 26500, "Tools"));
  // An index past the end is refused, not clamped to the end.
  EXPECT_FALSE(model->InsertItemAt(9, 1, "x"));
  EXPECT_EQ(model->GetLabelAt(0).ToString(), "Tools");
  EXPECT_EQ(model->GetTypeAt(1), MENUITEMTYPE_SEPARATOR);
  // An index out of range gives -1 rather than reading past the items.
  EXPECT_EQ(model->GetCommandIdAt(7), -1);
  EXPECT_TRUE(model->Clear());
  EXPECT_EQ(model->GetCount(), 0u);
}

}  // namespace
