// The assistant's web view controller: one system web view (WebKitWebView) on a local page
// of the bundle's Resources folder, the receiver of that page's script messages, its
// alert, confirm and file-choice answers, and the one way native code runs a script in it.
//
// The web view is built on the first access of view(). Scripts reach the page on the main
// thread: from the main thread at once, from another thread with the caller waiting (see
// assistant/main_thread_calls.h).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "assistant/assistant_services.h"
#include "assistant/script_dispatcher.h"
#include "assistant/script_sink.h"

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkPrintOperation GtkPrintOperation;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

// A pixbuf reference the holder owns.
struct GdkPixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const;
};
using GdkPixbufPtr = std::unique_ptr<GdkPixbuf, GdkPixbufUnref>;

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
  // Holds `view` (a strong reference) in place of the controller's own web view, which is
  // let go: scripts the controller evaluates go to it from now on and `view()` returns it.
  // The controller's handlers stay with the view they were connected to, so a view set
  // here is not heard; null lets the controller's view go and leaves none.
  void setWebview(WebKitWebView* view);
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

  // Offered operations that no flow of the program calls.

  // Hands the system version (GetMacos) to `completion`; the first argument is not used.
  void getInfoFromNative(const void* unused,
                         const std::function<void(const std::string&)>& completion);

  // A time the controller keeps for whoever sets it; nothing reads it.
  std::optional<std::chrono::system_clock::time_point> beginDate() const { return beginDate_; }
  void setBeginDate(std::optional<std::chrono::system_clock::time_point> date) {
    beginDate_ = date;
  }

  // Evaluates `script` in `view` and runs the main loop until the evaluation has completed
  // (from another thread the work moves to the main thread and the caller waits). The
  // result's text (a string as it is, other values as JavaScript converts them to text);
  // nothing when the script's value is undefined or null, or when the evaluation failed,
  // threw or did not complete within `limit`, after logging
  // "evaluateJavaScript error : <description>".
  static constexpr std::chrono::milliseconds kEvaluationLimit{30000};
  std::optional<std::string> stringByEvaluatingJavaScriptFromString(
      const std::string& script,
      WebKitWebView* view,
      std::chrono::milliseconds limit = kEvaluationLimit);

  // A new image of width x height pixels that `image` fills: scaled uniformly by the larger
  // of width / image width and height / image height, centred, the overflow cropped, its
  // pixels copied at full opacity (an alpha channel is kept as it is). Null for an empty
  // image or size.
  static GdkPixbufPtr resizeImage1(GdkPixbuf* image, int width, int height);

  // The end of a print: queues to the main loop a modal alert "信息" with "打印完成" (success)
  // or "打印失败" and one button "确定". The operation and the context are not used.
  void printOperationDidRun(GtkPrintOperation* operation, bool success, void* context_info);

  // Posts the close report ("close_app") to the bank and waits for its answer (see
  // assistant/close_report.h).
  void PostcloseToUrl();

 private:
  class PageSink;

  void loadView();
  // Lets the web view go, with the handlers connected to it and its content manager.
  void ReleaseWebview();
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
  std::optional<std::chrono::system_clock::time_point> beginDate_;
};
