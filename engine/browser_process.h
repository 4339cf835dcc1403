// The engine's state in the browser process: the application, the final command line,
// the web context with its profile, and the registered custom schemes.
#pragma once

#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_options.h"
#include "include/cef_app.h"

namespace engine {

struct CustomScheme {
  std::string name;
  int options = 0;
};

class BrowserProcess {
 public:
  // The process's instance once Initialize has run, else null.
  static BrowserProcess* Get();

  static bool Initialize(const CefMainArgs& args,
                         const CefSettings& settings,
                         CefRefPtr<CefCommandLine> command_line,
                         CefRefPtr<CefApp> application);
  // Closes every remaining browser without asking and releases the web context.
  static void Shutdown();

  WebKitWebContext* context() const { return context_; }
  const EngineOptions& options() const { return options_; }
  CefRefPtr<CefApp> application() const { return application_; }
  const std::vector<CustomScheme>& schemes() const { return schemes_; }
  // The client for browsers created without one (the application's default client).
  CefRefPtr<CefClient> DefaultClient() const;
  // Settings for a new view.
  WebKitSettings* NewViewSettings(const CefBrowserSettings& settings) const;
  // The folder of the renderer's web-process module.
  std::string WebExtensionDirectory() const;
  // Routes requests under an http(s) prefix through the clients' resource hooks. Any
  // thread.
  bool AddRoutedPrefix(const std::string& prefix);
  std::vector<std::string> RoutedPrefixes() const;

 private:
  BrowserProcess() = default;
  ~BrowserProcess();

  void SetUpContext();
  static void OnInitializeWebExtensions(WebKitWebContext* context, gpointer self);

  CefRefPtr<CefApp> application_;
  CefRefPtr<CefCommandLine> command_line_;
  EngineOptions options_;
  std::vector<CustomScheme> schemes_;
  WebKitWebContext* context_ = nullptr;
  std::string user_agent_;
  mutable std::mutex prefixes_mutex_;
  std::vector<std::string> routed_prefixes_;
};

}  // namespace engine
