/*
 * Starts the browser side of the engine, holds its one WebKitGTK context and takes it down again.
 * Initialize first lets the application change the command line and register schemes, then
 * resolves the options and hands over to SetUpContext, which turns them into a data manager, a
 * context and signal handlers. From then on the stored options feed two paths: NewViewSettings for
 * a new view, and OnInitializeWebExtensions for the start-up data of a web process. The list of
 * routed prefixes can change while the engine runs, so it has its own mutex, and additions are
 * also sent to the web processes from the UI thread.
 */
#include "engine/browser_process.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <string>

#include "engine/browser_host_impl.h"
#include "engine/downloads.h"
#include "engine/module_path.h"
#include "engine/process_messages.h"
#include "engine/resource_router.h"
#include "engine/task_threads.h"
#include "engine/url_routing.h"
#include "include/base/cef_logging.h"
#include "include/cef_scheme.h"

namespace engine {
namespace {

// Owned through this raw pointer: Initialize sets it once the context exists, and Shutdown deletes
// it. While the application's command-line and scheme callbacks run it is still null.
BrowserProcess* g_process = nullptr;

// Schemes the web engine serves itself; an application cannot take them over.
bool IsBuiltInScheme(const std::string& name) {
  // The comparison is exact and the entries are lower case, so the caller must lower the name
  // first; "HTTP" would not match here.
  static const char* const kBuiltIn[] = {"http", "https",      "file", "data", "about",
                                         "blob", "javascript", "ws",   "wss",  "webkit"};
  for (const char* builtin : kBuiltIn) {
    if (name == builtin)
      return true;
  }
  return false;
}

// Lives on Initialize's stack for the length of OnRegisterCustomSchemes; the collected list is
// moved out right afterwards, so the pointer given to the application is of no use after that
// callback.
class SchemeRegistrar : public CefSchemeRegistrar {
 public:
  // False means the scheme was not added: its name is empty, built in or already taken. The first
  // registration wins, so after "Shop" a later "shop" is refused and its options are dropped.
  bool AddCustomScheme(const CefString& scheme_name, int options) override {
    std::string name = scheme_name.ToString();
    // URI schemes ignore case. The ASCII function gives the same result in every locale, which the
    // C library's tolower does not promise.
    for (char& c : name)
      c = static_cast<char>(g_ascii_tolower(c));
    if (name.empty() || IsBuiltInScheme(name))
      return false;
    for (const CustomScheme& scheme : schemes) {
      if (scheme.name == name)
        return false;
    }
    schemes.push_back({name, options});
    return true;
  }

  std::vector<CustomScheme> schemes;
};

// The result is a floating reference, which the message or dictionary it is put into takes over.
// Because the builder is given its type up front, an empty vector still yields a valid empty
// array.
GVariant* StringArray(const std::vector<std::string>& items) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& item : items)
    g_variant_builder_add(&builder, "s", item.c_str());
  return g_variant_builder_end(&builder);
}

// g_object_set reads its values as untyped variadic arguments, so nothing checks the property name
// or value type at compile time; a misspelt name only shows up as a GLib warning at run time.
void SetBool(WebKitSettings* settings, const char* property, bool value) {
  g_object_set(settings, property, value ? TRUE : FALSE, nullptr);
}

// STATE_DEFAULT leaves the property as it stands, whether that is WebKit's own default or a value
// set earlier on the same object.
void ApplyState(WebKitSettings* settings, const char* property, cef_state_t state) {
  if (state != STATE_DEFAULT)
    SetBool(settings, property, state == STATE_ENABLED);
}

}  // namespace

BrowserProcess* BrowserProcess::Get() {
  return g_process;
}

bool BrowserProcess::Initialize(const CefMainArgs& args,
                                const CefSettings& settings,
                                CefRefPtr<CefCommandLine> command_line,
                                CefRefPtr<CefApp> application) {
  if (g_process) {
    LOG(ERROR) << "CefInitialize called twice";
    return false;
  }
  int argc = args.argc;
  char** argv = args.argv;
  // Unlike gtk_init, this call reports a missing display by returning false instead of ending the
  // process. Without arguments it gets two nulls, which GTK accepts.
  if (!gtk_init_check(argc > 0 && argv ? &argc : nullptr, argc > 0 && argv ? &argv : nullptr)) {
    LOG(ERROR) << "Cannot open a display; the engine needs one";
    return false;
  }
  auto* process = new BrowserProcess();
  process->application_ = application;
  process->command_line_ = command_line;
  // The application edits the command line in place. This has to come before ResolveEngineOptions
  // below, or switches it adds would not reach the options.
  if (application)
    application->OnBeforeCommandLineProcessing(CefString(), command_line);
  cef_internal::SetGlobalCommandLine(command_line);

  SchemeRegistrar registrar;
  if (application)
    application->OnRegisterCustomSchemes(&registrar);
  // SetUpContext reads schemes_, so the list must be in place before it runs.
  process->schemes_ = std::move(registrar.schemes);

  TaskThreads::Get().StartBrowser();
  process->options_ = ResolveEngineOptions(settings, command_line);
  process->SetUpContext();
  // Published only after SetUpContext, so whoever gets a non-null instance from Get during
  // start-up also finds a context in it. OnContextInitialized below can therefore use it, and runs
  // before Initialize returns.
  g_process = process;

  if (application) {
    if (CefRefPtr<CefBrowserProcessHandler> handler = application->GetBrowserProcessHandler())
      handler->OnContextInitialized();
  }
  return true;
}

// Does nothing when the engine is not running, so a second call is harmless. Browsers go first,
// then the task threads, and the context last.
void BrowserProcess::Shutdown() {
  if (!g_process)
    return;
  for (const CefRefPtr<BrowserHostImpl>& browser : BrowserHostImpl::All())
    browser->DestroyNow();
  // Let the views' destruction finish before the context goes (bounded: the toolkit may
  // always have something ready).
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  TaskThreads::Get().Stop();
  delete g_process;
  g_process = nullptr;
  cef_internal::SetGlobalCommandLine(nullptr);
}

// Gives back the reference SetUpContext got by creating the context.
BrowserProcess::~BrowserProcess() {
  if (context_)
    g_object_unref(context_);
}

// Null if there is no application, no browser process handler or no default client. The handler is
// asked anew on each call, so the answer may change over time.
CefRefPtr<CefClient> BrowserProcess::DefaultClient() const {
  if (!application_)
    return nullptr;
  CefRefPtr<CefBrowserProcessHandler> handler = application_->GetBrowserProcessHandler();
  return handler ? handler->GetDefaultClient() : nullptr;
}

std::string BrowserProcess::WebExtensionDirectory() const {
  return WebExtensionDirectoryFor(ModuleDirectory());
}

// False means only that the prefix could not be normalized. One that is already known returns true
// without another message, and the comparison uses the normalized form.
bool BrowserProcess::AddRoutedPrefix(const std::string& prefix) {
  std::optional<std::string> normalized = NormalizeRoutedPrefix(prefix);
  if (!normalized)
    return false;
  std::vector<std::string> prefixes;
  {
    // The lock covers the search, the insertion and the copy, so two threads cannot add the same
    // prefix twice. It is released before the task is posted.
    std::lock_guard lock(prefixes_mutex_);
    for (const std::string& known : routed_prefixes_) {
      if (known == *normalized)
        return true;
    }
    routed_prefixes_.push_back(*normalized);
    prefixes = routed_prefixes_;
  }
  // Web processes that run already learn it now; new ones from their start-up data.
  TaskThreads::Get().Post(TID_UI, [prefixes] {
    // Looked up again instead of capturing this, because the task runs later and Shutdown may have
    // deleted the instance by then.
    BrowserProcess* process = Get();
    if (!process)
      return;
    webkit_web_context_send_message_to_all_extensions(
        process->context_, webkit_user_message_new(kRoutePrefixesMessage, StringArray(prefixes)));
  });
  return true;
}

// Returns a copy, so the caller holds nothing that points into the guarded vector once the lock is
// gone.
std::vector<std::string> BrowserProcess::RoutedPrefixes() const {
  std::lock_guard lock(prefixes_mutex_);
  return routed_prefixes_;
}

// Needs options_ and schemes_ filled in, and sets context_ and user_agent_. The data manager is
// created first because a context is tied to its manager at construction.
void BrowserProcess::SetUpContext() {
  if (options_.remote_debugging_port > 0) {
    // The inspector server is read from the environment when the web engine starts.
    std::string address = "127.0.0.1:" + std::to_string(options_.remote_debugging_port);
    g_setenv("WEBKIT_INSPECTOR_HTTP_SERVER", address.c_str(), TRUE);
  }

  WebKitWebsiteDataManager* data_manager;
  // Without a data directory the session lives in memory, and the cookie file further down is
  // skipped as well.
  if (options_.data_directory.empty()) {
    data_manager = webkit_website_data_manager_new_ephemeral();
  } else {
    // g_mkdir_with_parents also succeeds for a folder that exists, but leaves its mode alone; the
    // chmod covers that case. If either call fails, start-up goes on with a warning.
    const char* dir = options_.data_directory.c_str();
    // The profile holds cookies and cached pages of the bank: its folder is the user's
    // alone, whatever mode it was created with.
    if (g_mkdir_with_parents(dir, 0700) != 0 || g_chmod(dir, 0700) != 0)
      LOG(WARNING) << "The profile folder " << dir << " cannot be made private";
    data_manager = webkit_website_data_manager_new("base-data-directory", dir,
                                                   "base-cache-directory", dir, nullptr);
  }
  context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);

  if (!options_.data_directory.empty()) {
    std::string cookies = options_.data_directory;
    // "/a/b" and "/a/b/" both lead to "/a/b/Cookies". Calling back() is valid because the
    // directory is known not to be empty here.
    if (cookies.back() != '/')
      cookies += '/';
    cookies += "Cookies";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data_manager), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  if (options_.no_system_keyring)
    webkit_website_data_manager_set_persistent_credential_storage_enabled(data_manager, FALSE);
  if (options_.ignore_certificate_errors)
    webkit_website_data_manager_set_tls_errors_policy(data_manager,
                                                      WEBKIT_TLS_ERRORS_POLICY_IGNORE);
  // no_proxy wins over a configured proxy server. With neither set, WebKit keeps its default, the
  // system's proxy settings.
  if (options_.no_proxy) {
    webkit_website_data_manager_set_network_proxy_settings(
        data_manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  } else if (options_.proxy_server) {
    // The entries point into the strings of options_.proxy_bypass, which stay unchanged during the
    // call. WebKit expects a null-terminated array, so an empty bypass list becomes just the
    // terminator.
    std::vector<const char*> ignore;
    for (const std::string& host : options_.proxy_bypass)
      ignore.push_back(host.c_str());
    ignore.push_back(nullptr);
    std::string proxy = *options_.proxy_server;
    if (proxy.find("://") == std::string::npos)
      proxy = "http://" + proxy;
    WebKitNetworkProxySettings* proxy_settings =
        webkit_network_proxy_settings_new(proxy.c_str(), ignore.data());
    webkit_website_data_manager_set_network_proxy_settings(
        data_manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy_settings);
    webkit_network_proxy_settings_free(proxy_settings);
  }
  // The context keeps its own reference to the manager, so the local one can go after its last
  // use.
  g_object_unref(data_manager);

  if (!options_.languages.empty()) {
    std::vector<const char*> languages;
    for (const std::string& language : options_.languages)
      languages.push_back(language.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context_, languages.data());
  }

  std::vector<std::string> scheme_names;
  for (const CustomScheme& scheme : schemes_)
    scheme_names.push_back(scheme.name);
  RegisterResourceSchemes(context_, scheme_names);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // The options are bit flags tested one by one, so a scheme can get several of these treatments,
  // or none.
  for (const CustomScheme& scheme : schemes_) {
    const char* name = scheme.name.c_str();
    if (scheme.options & CEF_SCHEME_OPTION_LOCAL)
      webkit_security_manager_register_uri_scheme_as_local(security, name);
    if (scheme.options & CEF_SCHEME_OPTION_SECURE)
      webkit_security_manager_register_uri_scheme_as_secure(security, name);
    if (scheme.options & CEF_SCHEME_OPTION_CORS_ENABLED)
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name);
    if (scheme.options & CEF_SCHEME_OPTION_DISPLAY_ISOLATED)
      webkit_security_manager_register_uri_scheme_as_display_isolated(security, name);
  }

  // A throwaway settings object, needed only to read WebKit's default user agent. That string
  // belongs to the object, so it must be used before the unref.
  WebKitSettings* probe = webkit_settings_new();
  user_agent_ =
      options_.user_agent.empty()
          ? ComposeUserAgent(webkit_settings_get_user_agent(probe), options_.product_version)
          : options_.user_agent;
  g_object_unref(probe);

  g_signal_connect(context_, "download-started", G_CALLBACK(&OnDownloadStarted), nullptr);
  // WebKit emits this signal when it is about to launch a web process, so the handler has to be
  // connected before the first view is created.
  g_signal_connect(context_, "initialize-web-extensions",
                   G_CALLBACK(&BrowserProcess::OnInitializeWebExtensions), this);
}

// The caller owns the returned object. Values are applied in layers, fixed ones first, then the
// engine's options, then the browser's own settings, and a later layer overrides an earlier one.
WebKitSettings* BrowserProcess::NewViewSettings(const CefBrowserSettings& settings) const {
  WebKitSettings* view_settings = webkit_settings_new();
  webkit_settings_set_user_agent(view_settings, user_agent_.c_str());
  // Pages may open windows without a gesture, as in the browser this layer stands in for;
  // the client's OnBeforePopup decides.
  SetBool(view_settings, "javascript-can-open-windows-automatically", true);
  SetBool(view_settings, "enable-developer-extras", true);
  if (options_.enable_media_stream) {
    SetBool(view_settings, "enable-media-stream", true);
    SetBool(view_settings, "enable-webrtc", true);
  }
  if (options_.disable_web_security)
    SetBool(view_settings, "disable-web-security", true);
  if (options_.autoplay_without_gesture)
    SetBool(view_settings, "media-playback-requires-user-gesture", false);

  ApplyState(view_settings, "enable-javascript", settings.javascript);
  ApplyState(view_settings, "javascript-can-access-clipboard",
             settings.javascript_access_clipboard);
  ApplyState(view_settings, "enable-html5-local-storage", settings.local_storage);
  ApplyState(view_settings, "enable-html5-database", settings.databases);
  ApplyState(view_settings, "enable-webgl", settings.webgl);
  ApplyState(view_settings, "auto-load-images", settings.image_loading);
  ApplyState(view_settings, "allow-universal-access-from-file-urls",
             settings.universal_access_from_file_urls);
  ApplyState(view_settings, "allow-file-access-from-file-urls",
             settings.file_access_from_file_urls);
  // The property has the opposite sense of the setting, so ApplyState does not fit. STATE_ENABLED
  // changes nothing here and does not undo disable_web_security from the options.
  if (settings.web_security == STATE_DISABLED)
    SetBool(view_settings, "disable-web-security", true);
  if (!settings.default_encoding.empty())
    webkit_settings_set_default_charset(view_settings,
                                        settings.default_encoding.ToString().c_str());
  // For the font sizes, zero or less means unset and keeps WebKit's default.
  if (settings.default_font_size > 0)
    webkit_settings_set_default_font_size(view_settings, settings.default_font_size);
  if (settings.default_fixed_font_size > 0)
    webkit_settings_set_default_monospace_font_size(view_settings,
                                                    settings.default_fixed_font_size);
  if (settings.minimum_font_size > 0)
    webkit_settings_set_minimum_font_size(view_settings, settings.minimum_font_size);
  if (!settings.standard_font_family.empty())
    webkit_settings_set_default_font_family(view_settings,
                                            settings.standard_font_family.ToString().c_str());
  if (!settings.fixed_font_family.empty())
    webkit_settings_set_monospace_font_family(view_settings,
                                              settings.fixed_font_family.ToString().c_str());
  return view_settings;
}

// Runs for each launch of a web process, so the application's extra switches and the routed
// prefixes are gathered afresh each time.
void BrowserProcess::OnInitializeWebExtensions(WebKitWebContext* context, gpointer self_ptr) {
  auto* self = static_cast<BrowserProcess*>(self_ptr);
  std::string dir = self->WebExtensionDirectory();
  webkit_web_context_set_web_extensions_directory(context, dir.c_str());

  // The command line every web process's renderer side starts from: the process type,
  // then whatever the application adds for its sub-processes.
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->SetProgram(dir + "/Velmora_Helper_renderer.so");
  line->AppendSwitchWithValue("type", "renderer");
  if (self->application_) {
    if (CefRefPtr<CefBrowserProcessHandler> handler =
            self->application_->GetBrowserProcessHandler())
      handler->OnBeforeChildProcessLaunch(line);
  }
  std::vector<CefString> argv;
  line->GetArgv(argv);

  GVariantBuilder arguments;
  // Builders passed by pointer to g_variant_new are ended and cleared by it, so this one and the
  // dictionary need no g_variant_builder_end. The scheme list does, since "{sv}" takes a finished
  // value.
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_STRING_ARRAY);
  for (const CefString& arg : argv)
    g_variant_builder_add(&arguments, "s", arg.ToString().c_str());

  GVariantBuilder schemes;
  g_variant_builder_init(&schemes, G_VARIANT_TYPE_STRING_ARRAY);
  for (const CustomScheme& scheme : self->schemes_)
    g_variant_builder_add(&schemes, "s", scheme.name.c_str());

  GVariantBuilder engine;
  g_variant_builder_init(&engine, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&engine, "{sv}", "schemes", g_variant_builder_end(&schemes));
  g_variant_builder_add(&engine, "{sv}", "route-prefixes", StringArray(self->RoutedPrefixes()));

  // The web-process module has to unpack this same shape: a string array with the command line,
  // then a dictionary with the keys "schemes" and "route-prefixes".
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(asa{sv})", &arguments, &engine));
}

}  // namespace engine
