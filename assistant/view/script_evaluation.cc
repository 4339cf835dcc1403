// ViewController::stringByEvaluatingJavaScriptFromString: a script evaluated in a web view
// whose result the caller waits for, running the main loop meanwhile.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "assistant/main_thread_calls.h"
#include "assistant/system_log.h"
#include "assistant/view/view_controller.h"

namespace {

// What the evaluation's completion leaves for the waiting caller. The completion owns a
// reference, so an evaluation that completes after the caller gave up writes into state
// that still exists.
struct Evaluation {
  bool done = false;
  std::optional<std::string> text;
  std::string error;
};

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// A timeout source on the default main context that sets a flag; removed when it goes.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) {
    source_ = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(
        source_,
        [](gpointer data) -> gboolean {
          *static_cast<bool*>(data) = true;
          return G_SOURCE_REMOVE;
        },
        &passed_, nullptr);
    g_source_attach(source_, g_main_context_default());
  }
  ~Deadline() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  bool passed() const { return passed_; }

 private:
  GSource* source_ = nullptr;
  bool passed_ = false;
};

void OnEvaluated(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Evaluation>> owner(
      static_cast<std::shared_ptr<Evaluation>*>(data));
  Evaluation& evaluation = **owner;
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
      char* text = jsc_value_to_string(value);
      evaluation.text = text ? text : "";
      g_free(text);
    }
    g_object_unref(value);
  } else {
    evaluation.error = error ? error->message : "the evaluation failed";
  }
  if (error)
    g_error_free(error);
  evaluation.done = true;
}

std::optional<std::string> EvaluateOnMainThread(const std::string& script,
                                                WebKitWebView* view,
                                                std::chrono::milliseconds limit) {
  if (!view) {
    AssistantLog("evaluateJavaScript error : %s", "there is no web view");
    return std::nullopt;
  }
  // The view stays while the loop runs, whatever the loop's work does to it.
  const std::unique_ptr<WebKitWebView, ObjectUnref> hold(WEBKIT_WEB_VIEW(g_object_ref(view)));
  auto evaluation = std::make_shared<Evaluation>();
  const std::unique_ptr<GCancellable, ObjectUnref> cancellable(g_cancellable_new());
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, cancellable.get(), OnEvaluated,
                                      new std::shared_ptr<Evaluation>(evaluation));
  {
    const Deadline deadline(limit);
    while (!evaluation->done && !deadline.passed())
      g_main_context_iteration(nullptr, TRUE);
  }
  if (!evaluation->done) {
    g_cancellable_cancel(cancellable.get());
    AssistantLog("evaluateJavaScript error : the evaluation did not complete within %lld ms",
                 static_cast<long long>(limit.count()));
    return std::nullopt;
  }
  if (!evaluation->error.empty()) {
    AssistantLog("evaluateJavaScript error : %s", evaluation->error.c_str());
    return std::nullopt;
  }
  return evaluation->text;
}

}  // namespace

std::optional<std::string> ViewController::stringByEvaluatingJavaScriptFromString(
    const std::string& script,
    WebKitWebView* view,
    std::chrono::milliseconds limit) {
  if (main_thread::IsMainThread())
    return EvaluateOnMainThread(script, view, limit);
  std::optional<std::string> text;
  main_thread::PerformAndWait([&] { text = EvaluateOnMainThread(script, view, limit); });
  return text;
}
