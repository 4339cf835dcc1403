#include "assistant/view/view_controller.h"

#include <gtk/gtk.h>
#include <limits.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "assistant/assistant_log.h"
#include "assistant/close_report.h"
#include "assistant/main_thread_calls.h"
#include "assistant/page_downloads.h"
#include "assistant/self_update.h"
#include "assistant/settings_snapshot.h"
#include "assistant/system_services.h"
#include "base/res_path.h"

namespace {

struct GFree {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

// realpath, or "" when the path does not exist.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

}  // namespace

// The sink the services hold: delivers through the controller while it exists.
class ViewController::PageSink : public ScriptSink {
 public:
  explicit PageSink(ViewController* owner) : owner_(owner) {}
  void Perform(const std::string& script) override {
    main_thread::PerformAndWait([this, &script] {
      if (owner_)
        owner_->_perform2(script);
    });
  }
  // Main thread only, like every use of owner_.
  void Detach() { owner_ = nullptr; }

 private:
  ViewController* owner_;
};

ViewController::ViewController(std::string defaulturl,
                               int width,
                               int height,
                               std::shared_ptr<AssistantServices> services,
                               DispatcherHooks hooks)
    : m_defaulturl_(std::move(defaulturl)),
      width_(width),
      height_(height),
      services_(services ? std::move(services) : std::make_shared<SystemServices>()),
      dispatcher_(*services_, std::move(hooks)),
      sink_(std::make_shared<PageSink>(this)) {
  main_thread::Bind();
}

ViewController::~ViewController() {
  sink_->Detach();
  ReleaseWebview();
}

void ViewController::ReleaseWebview() {
  if (!webview_)
    return;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webview_);
  g_signal_handlers_disconnect_by_data(manager, this);
  g_signal_handlers_disconnect_by_data(webview_, this);
  g_object_unref(std::exchange(webview_, nullptr));
}

void ViewController::setWebview(WebKitWebView* view) {
  if (view == webview_)
    return;
  if (view)
    g_object_ref_sink(view);
  ReleaseWebview();
  webview_ = view;
  built_ = true;  // the controller builds no view of its own any more
}

std::shared_ptr<ScriptSink> ViewController::sink() const {
  return sink_;
}

GtkWidget* ViewController::view() {
  if (!built_) {
    built_ = true;
    loadView();
    viewDidLoad();
  }
  return GTK_WIDGET(webview_);
}

namespace {

// The assistant's pages share one web context of their own, whose storage is in memory
// only: they keep nothing between runs, and their network process never shares a cookie
// or HSTS database with the bank browser's profile or with other programs (WebKit's
// default context stores into the user's data folder).
WebKitWebContext* AssistantWebContext() {
  static WebKitWebContext* const context = [] {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* created = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    return created;
  }();
  return context;
}

// A live assistant web view, whose web process the next assistant view shares; null
// before the first view and after that one is gone (the next view then takes its place).
// The assistant's pages are all local pages of the same context, so one process serves
// them all: a second process would cost as much memory as the page it shows and slow the
// start, while it separates nothing that needs separating.
WebKitWebView*& ProcessPeer() {
  static WebKitWebView* peer = nullptr;
  return peer;
}

}  // namespace

void ViewController::loadView() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);

  // Every signal of the web view and its content manager is connected here.
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::JKEventHandler", G_CALLBACK(OnJKEventHandler),
                   this);
  g_signal_connect(manager, "script-message-received::JKEventHandler2",
                   G_CALLBACK(OnJKEventHandler2), this);
  g_signal_connect(manager, "script-message-received::ReadBlobFile", G_CALLBACK(OnReadBlobFile),
                   this);
  webkit_user_content_manager_register_script_message_handler(manager, "JKEventHandler");
  webkit_user_content_manager_register_script_message_handler(manager, "JKEventHandler2");
  webkit_user_content_manager_register_script_message_handler(manager, "ReadBlobFile");

  // A view related to another takes that view's context, and keeps its own settings and
  // content manager, so each page's messages still reach its own controller.
  WebKitWebView*& peer = ProcessPeer();
  webview_ =
      peer ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", peer, "settings",
                                          settings, "user-content-manager", manager, nullptr))
           : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                          AssistantWebContext(), "settings", settings,
                                          "user-content-manager", manager, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  if (!webview_)
    return;
  g_object_ref_sink(webview_);
  if (!peer) {
    peer = webview_;
    g_object_add_weak_pointer(G_OBJECT(peer), reinterpret_cast<gpointer*>(&peer));
  }
  gtk_widget_set_size_request(GTK_WIDGET(webview_), width_, height_);
  g_signal_connect(webview_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(webview_, "run-file-chooser", G_CALLBACK(OnRunFileChooser), this);
  g_signal_connect(webview_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);

  // The page is a file of the Resources folder; a path naming no file loads nothing.
  std::string relative = m_defaulturl_;
  while (!relative.empty() && relative.front() == '/')
    relative.erase(0, 1);
  const std::string path = GetResPath() + relative;
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
    AssistantLog("the page " + m_defaulturl_ + " is not in the Resources folder");
    return;
  }
  GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (uri)
    webkit_web_view_load_uri(webview_, uri.get());
}

void ViewController::viewDidLoad() {
  m_bIsFirstOpen = true;
}

void ViewController::reload() {
  if (webview_)
    webkit_web_view_reload(webview_);
}

void ViewController::evaluateJS(const std::string& script) {
  main_thread::PerformAndWait([this, &script] { _perform2(script); });
}

void ViewController::_perform2(const std::string& script) {
  if (!webview_)
    return;
  webkit_web_view_evaluate_javascript(webview_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ViewController::_perform(const std::string& script) {
  _perform2(script);
}

std::optional<std::string> ViewController::getdbcef() {
  return ::getdbcef();
}

void ViewController::checkUpdate() {
  // Window tests read the trace line.
  std::printf("checkUpdate\n");
  std::fflush(stdout);
  ::checkUpdate();
}

void ViewController::checkUpdateNow() {
  std::printf("checkUpdateNow\n");
  std::fflush(stdout);
  ::CheckUpdateNow();
}

void ViewController::getInfoFromNative(const void*,
                                       const std::function<void(const std::string&)>& completion) {
  if (completion)
    completion(services_->GetMacos());
}

void ViewController::PostcloseToUrl() {
  ::PostcloseToUrl();
}

// static
bool ViewController::IsOwnPage(const char* uri) {
  if (!uri || !g_str_has_prefix(uri, "file://"))
    return false;
  std::string address(uri);
  address = address.substr(0, address.find_first_of("?#"));
  GText file(g_filename_from_uri(address.c_str(), nullptr, nullptr));
  if (!file)
    return false;
  const std::string resources = RealPath(GetResPath());
  const std::string page = RealPath(file.get());
  return !resources.empty() && !page.empty() && page.size() > resources.size() &&
         page.compare(0, resources.size(), resources) == 0 && page[resources.size()] == '/';
}

void ViewController::Deliver(const char* name, void* result) {
  const char* uri = webview_ ? webkit_web_view_get_uri(webview_) : nullptr;
  if (!IsOwnPage(uri)) {
    AssistantLog(std::string("script message \"") + name +
                 "\" ignored: the page is not one of the assistant's own");
    return;
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCValue* value =
      webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result));
  G_GNUC_END_IGNORE_DEPRECATIONS
  GText json(value ? jsc_value_to_json(value, 0) : nullptr);
  const std::string_view body = json ? std::string_view(json.get()) : std::string_view("null");
  dispatcher_.ReceiveJson(name, body, sink());
}

// static
void ViewController::OnJKEventHandler(void*, void* result, ViewController* self) {
  self->Deliver("JKEventHandler", result);
}
// static
void ViewController::OnJKEventHandler2(void*, void* result, ViewController* self) {
  self->Deliver("JKEventHandler2", result);
}
// static
void ViewController::OnReadBlobFile(void*, void* result, ViewController* self) {
  self->Deliver("ReadBlobFile", result);
}

// static
int ViewController::OnDecidePolicy(GtkWidget*, void* decision_ptr, int type, ViewController* self) {
  auto* decision = static_cast<WebKitPolicyDecision*>(decision_ptr);
  bool allow = true;
  switch (static_cast<WebKitPolicyDecisionType>(type)) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
      const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
      // The web view does not hand out a request's body, so a repeated request has none.
      allow = DecidePolicyForNavigationAction(
          uri ? uri : "", method ? method : "GET", std::string(),
          [self](const std::string& script) { self->_perform2(script); });
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      WebKitURIResponse* response =
          webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
      std::map<std::string, std::string> headers;
      if (SoupMessageHeaders* fields =
              response ? webkit_uri_response_get_http_headers(response) : nullptr) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, fields);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value))
          headers[name] = value;
      }
      allow =
          DecidePolicyForNavigationResponse(mime ? mime : "", headers,
                                            webkit_response_policy_decision_is_mime_type_supported(
                                                WEBKIT_RESPONSE_POLICY_DECISION(decision)));
      break;
    }
    default:
      return FALSE;
  }
  if (allow)
    return FALSE;  // the web view's own handling goes on
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// static
int ViewController::OnScriptDialog(GtkWidget* view, void* dialog_ptr, ViewController*) {
  auto* dialog = static_cast<WebKitScriptDialog*>(dialog_ptr);
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: {
      GtkWidget* toplevel = gtk_widget_get_toplevel(view);
      GtkWidget* alert =
          gtk_message_dialog_new(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                                 GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "警告");
      gtk_window_set_title(GTK_WINDOW(alert), "警告");
      gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s",
                                               webkit_script_dialog_get_message(dialog));
      gtk_dialog_add_button(GTK_DIALOG(alert), "OK", GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
      gtk_dialog_run(GTK_DIALOG(alert));
      gtk_widget_destroy(alert);
      return TRUE;
    }
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      // Every confirmation in the assistant's pages answers "no", without a panel.
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      return TRUE;
    default:
      return FALSE;
  }
}

// static
int ViewController::OnRunFileChooser(GtkWidget* view, void* request_ptr, ViewController*) {
  auto* request = static_cast<WebKitFileChooserRequest*>(request_ptr);
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  GtkWidget* chooser =
      gtk_file_chooser_dialog_new(nullptr, GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                                  GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                  "Choose", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  // Several files may always be chosen, whatever the page's input asks.
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    std::vector<const char*> names;
    for (GSList* f = files; f; f = f->next)
      names.push_back(static_cast<const char*>(f->data));
    names.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, names.data());
    g_slist_free_full(files, g_free);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  gtk_widget_destroy(chooser);
  return TRUE;
}
