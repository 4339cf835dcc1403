// The assistant's web view controller: one system web view (WebKitWebView) on a local page
// of the bundle's Resources folder, the receiver of that page's script messages, its
// alert, confirm and file-choice answers, and the one way native code runs a script in it.
//
// The web view is built on the first access of view(). Scripts reach the page on the main
// thread: from the main thread at once, from another thread with the caller waiting (see
// assistant/main_thread_calls.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "assistant/assistant_services.h"
#include "assistant/script_dispatcher.h"
#include "assistant/script_sink.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

class ViewController {
 public:
  // `defaulturl`: the page's path inside the Resources folder ("/res/index_CN.html").
  // Without services the controller uses the program's SystemServices.
  ViewController(std::string defaulturl,
                 int width,
                 int height,
                 std::shared_ptr<AssistantServices> services = nullptr,
                 DispatcherHooks hooks = {});
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The web view, built (and its page loading) on first access.
  GtkWidget* view();
  WebKitWebView* webview() const { return webview_; }
  const std::string& defaulturl() const { return m_defaulturl_; }

  // Reloads the current page; nothing before the view has been built.
  void reload();

  // Runs `script` in the page on the main thread; from another thread the caller waits.
  void evaluateJS(const std::string& script);
  // Evaluates `script` in the page; its result and errors are ignored. Main thread.
  void _perform2(const std::string& script);
  void _perform(const std::string& script);

  // The page as the assistant's services see it: Perform delivers like evaluateJS. It
  // stays valid after the controller has gone, and then does nothing.
  std::shared_ptr<ScriptSink> sink() const;

  // The settings snapshot for the bank pages' bridge.
  std::optional<std::string> getdbcef();
  // The client's update checks: automatic at the assistant window's load, and on request.
  void checkUpdate();
  void checkUpdateNow();

  // True when `uri` is a file address inside the Resources folder: only such pages may
  // post script messages.
  static bool IsOwnPage(const char* uri);

 private:
  class PageSink;

  void loadView();
  void viewDidLoad();
  void OnScriptMessage(const char* name, const char* body_json, size_t length);

  static void OnJKEventHandler(void* manager, void* result, ViewController* self);
  static void OnJKEventHandler2(void* manager, void* result, ViewController* self);
  static void OnReadBlobFile(void* manager, void* result, ViewController* self);
  static int OnDecidePolicy(GtkWidget* view, void* decision, int type, ViewController* self);
  static int OnScriptDialog(GtkWidget* view, void* dialog, ViewController* self);
  static int OnRunFileChooser(GtkWidget* view, void* request, ViewController* self);
  void Deliver(const char* name, void* result);

  const std::string m_defaulturl_;
  const int width_;
  const int height_;
  std::shared_ptr<AssistantServices> services_;
  ScriptDispatcher dispatcher_;
  std::shared_ptr<PageSink> sink_;
  WebKitWebView* webview_ = nullptr;
  bool built_ = false;
};
