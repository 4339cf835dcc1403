#include "engine/resource_router.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "engine/browser_host_impl.h"
#include "engine/browser_process.h"
#include "engine/pull_input_stream.h"
#include "engine/soup_headers.h"
#include "engine/task_threads.h"
#include "engine/url_routing.h"
#include "include/base/cef_logging.h"
#include "include/cef_request_handler.h"
#include "include/internal/cef_memory_body.h"
#include "include/internal/cef_pull_body.h"
#include "include/internal/cef_request_internal.h"

namespace engine {
namespace {

constexpr int kReadChunk = 64 * 1024;

std::atomic<uint64_t> g_next_request_id{1};

// One request on its way through the client's hooks. Created on the UI thread, worked on
// the IO thread, finished on the UI thread.
class RouteJob : public CefBaseRefCounted {
 public:
  RouteJob(WebKitURISchemeRequest* request, bool routed_http)
      : scheme_request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
        routed_http_(routed_http) {}

  // UI thread: gathers what the hooks need, then moves to the IO thread.
  void Start() {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(scheme_request_);
    browser_ = BrowserHostImpl::FromView(view);
    if (browser_) {
      client_ = browser_->GetClient();
      frame_ = browser_->GetMainFrame();
    } else if (BrowserProcess* process = BrowserProcess::Get()) {
      client_ = process->DefaultClient();
    }
    std::string uri = OriginalUriFor(webkit_uri_scheme_request_get_uri(scheme_request_));
    const char* view_uri = view ? webkit_web_view_get_uri(view) : nullptr;
    const char* raw_uri = webkit_uri_scheme_request_get_uri(scheme_request_);
    SoupMessageHeaders* request_headers =
        webkit_uri_scheme_request_get_http_headers(scheme_request_);
    if (routed_http_) {
      // A routed document is marked by the web process (the view may still show the page
      // it leaves, and a page may fetch its own address); the mark is ours, not the
      // client's.
      is_navigation_ =
          request_headers && soup_message_headers_get_one(request_headers, kRoutedDocumentHeader);
      if (is_navigation_)
        soup_message_headers_remove(request_headers, kRoutedDocumentHeader);
    } else {
      is_navigation_ = view_uri && (g_strcmp0(view_uri, raw_uri) == 0 || uri == view_uri);
    }
    request_ = cef_internal::CreateEngineRequest(
        g_next_request_id.fetch_add(1), is_navigation_ ? RT_MAIN_FRAME : RT_SUB_RESOURCE, TT_LINK);
    request_->SetURL(uri);
    const char* method = webkit_uri_scheme_request_get_http_method(scheme_request_);
    request_->SetMethod(method ? method : "GET");
    request_->SetHeaderMap(HeaderMapFromSoup(request_headers));
    if (const char* origin =
            request_headers ? soup_message_headers_get_one(request_headers, "Origin") : nullptr)
      origin_ = origin;
    CefRefPtr<RouteJob> self(this);
    if (!TaskThreads::Get().Post(TID_IO, [self] { self->AskHandlers(); }))
      Fail(ERR_ABORTED);
  }

 private:
  class ContinueCallback : public CefCallback {
   public:
    ContinueCallback(CefRefPtr<RouteJob> job, void (RouteJob::*next)()) : job_(job), next_(next) {}
    // The hook answered directly; the callback must not act as well.
    void Disarm() { job_ = nullptr; }
    ~ContinueCallback() override {
      // A callback dropped without an answer cancels, so the page never waits for ever.
      if (job_)
        Cancel();
    }
    void Continue() override { Answer(true); }
    void Cancel() override { Answer(false); }

   private:
    void Answer(bool go_on) {
      CefRefPtr<RouteJob> job = std::move(job_);
      if (!job)
        return;
      auto next = next_;
      TaskThreads::Get().Post(TID_IO, [job, next, go_on] {
        if (go_on)
          (job.get()->*next)();
        else
          job->Fail(ERR_ABORTED);
      });
    }

    CefRefPtr<RouteJob> job_;
    void (RouteJob::*next_)();
    IMPLEMENT_REFCOUNTING(ContinueCallback);
  };

  class ReadCallback : public CefResourceReadCallback {
   public:
    explicit ReadCallback(CefRefPtr<RouteJob> job) : job_(job) {}
    void Disarm() { job_ = nullptr; }
    void Continue(int bytes_read) override {
      CefRefPtr<RouteJob> job = std::move(job_);
      if (!job)
        return;
      TaskThreads::Get().Post(TID_IO, [job, bytes_read] { job->OnRead(bytes_read); });
    }

   private:
    CefRefPtr<RouteJob> job_;
    IMPLEMENT_REFCOUNTING(ReadCallback);
  };

  // IO thread: the client's request handler, then OnBeforeResourceLoad.
  void AskHandlers() {
    CefRefPtr<CefRequestHandler> request_handler = client_ ? client_->GetRequestHandler() : nullptr;
    bool disable_default = false;
    if (request_handler) {
      resource_request_handler_ = request_handler->GetResourceRequestHandler(
          browser_.get(), frame_, request_, is_navigation_, false, CefString(), disable_default);
    }
    if (!resource_request_handler_) {
      NoHandler();
      return;
    }
    CefRefPtr<CefCallback> callback = new ContinueCallback(this, &RouteJob::GetHandler);
    cef_return_value_t result =
        resource_request_handler_->OnBeforeResourceLoad(browser_.get(), frame_, request_, callback);
    if (result == RV_CONTINUE_ASYNC)
      return;  // the callback moves on
    static_cast<ContinueCallback*>(callback.get())->Disarm();
    if (result == RV_CANCEL)
      Fail(ERR_ABORTED);
    else
      GetHandler();
  }

  void GetHandler() {
    // A hook that both continued its callback and answered directly moves on once.
    if (std::exchange(handler_asked_, true) || finished_)
      return;
    cef_internal::SetRequestReadOnly(request_, true);
    handler_ = resource_request_handler_->GetResourceHandler(browser_.get(), frame_, request_);
    if (!handler_) {
      NoHandler();
      return;
    }
    bool handle_request = false;
    CefRefPtr<CefCallback> callback = new ContinueCallback(this, &RouteJob::ReadHeaders);
    if (handler_->Open(request_, handle_request, callback)) {
      if (handle_request) {
        static_cast<ContinueCallback*>(callback.get())->Disarm();
        ReadHeaders();
      }
      return;
    }
    if (handle_request) {
      static_cast<ContinueCallback*>(callback.get())->Disarm();
      Fail(ERR_ABORTED);
      return;
    }
    // The older interface: ProcessRequest, then ReadResponse.
    static_cast<ContinueCallback*>(callback.get())->Disarm();
    legacy_ = true;
    CefRefPtr<CefCallback> process_callback = new ContinueCallback(this, &RouteJob::ReadHeaders);
    if (!handler_->ProcessRequest(request_, process_callback)) {
      static_cast<ContinueCallback*>(process_callback.get())->Disarm();
      Fail(ERR_ABORTED);
    }
  }

  void ReadHeaders() {
    if (std::exchange(headers_read_, true) || finished_)
      return;
    response_ = CefResponse::Create();
    // The body is read to its end whatever length is announced.
    int64_t length = -1;
    CefString redirect;
    handler_->GetResponseHeaders(response_, length, redirect);
    if (!redirect.empty()) {
      redirect_ = redirect.ToString();
      Finish();
      return;
    }
    if (response_->GetError() != ERR_NONE) {
      Fail(response_->GetError());
      return;
    }
    // A body already in memory goes to the web engine as it lies, without reads.
    if (auto* memory = dynamic_cast<CefMemoryBody*>(handler_.get())) {
      if (memory->TakeMemoryBody(body_owner_, body_data_, body_size_)) {
        Finish();
        return;
      }
      body_owner_ = nullptr;
    }
    // A body produced as it is read goes to the web engine at once, which pulls the
    // bytes when it needs them: the first ones are shown while the rest is produced. A
    // routed document is shown from bytes in hand, so its body is read first.
    if (!(routed_http_ && is_navigation_)) {
      if (auto* pull = dynamic_cast<CefPullBody*>(handler_.get())) {
        if (pull->TakePullBody(pull_stream_, pull_size_) && pull_stream_) {
          Finish();
          return;
        }
        pull_stream_ = nullptr;
      }
    }
    buffer_.resize(kReadChunk);
    ReadMore();
  }

  void ReadMore() {
    if (finished_)
      return;
    while (true) {
      int bytes_read = 0;
      bool more;
      if (legacy_) {
        CefRefPtr<CefCallback> callback = new LegacyReadCallback(this);
        more = handler_->ReadResponse(buffer_.data(), kReadChunk, bytes_read, callback);
        if (more && bytes_read == 0)
          return;  // waits for the callback
        static_cast<LegacyReadCallback*>(callback.get())->Disarm();
      } else {
        CefRefPtr<CefResourceReadCallback> callback = new ReadCallback(this);
        more = handler_->Read(buffer_.data(), kReadChunk, bytes_read, callback);
        if (more && bytes_read == 0)
          return;  // the data arrives through the callback
        static_cast<ReadCallback*>(callback.get())->Disarm();
        if (!more && bytes_read < 0) {
          Fail(static_cast<cef_errorcode_t>(bytes_read));
          return;
        }
      }
      if (!more || bytes_read <= 0)
        break;
      body_.append(buffer_.data(), static_cast<size_t>(bytes_read));
    }
    Finish();
  }

  // IO thread: the continuation of an asynchronous Read.
  void OnRead(int bytes_read) {
    if (finished_)
      return;
    if (bytes_read < 0) {
      Fail(static_cast<cef_errorcode_t>(bytes_read));
      return;
    }
    if (bytes_read == 0) {
      Finish();
      return;
    }
    body_.append(buffer_.data(), static_cast<size_t>(std::min(bytes_read, kReadChunk)));
    ReadMore();
  }

  class LegacyReadCallback : public CefCallback {
   public:
    explicit LegacyReadCallback(CefRefPtr<RouteJob> job) : job_(job) {}
    void Disarm() { job_ = nullptr; }
    void Continue() override {
      CefRefPtr<RouteJob> job = std::move(job_);
      if (job)
        TaskThreads::Get().Post(TID_IO, [job] { job->ReadMore(); });
    }
    void Cancel() override {
      CefRefPtr<RouteJob> job = std::move(job_);
      if (job)
        TaskThreads::Get().Post(TID_IO, [job] { job->Fail(ERR_ABORTED); });
    }

   private:
    CefRefPtr<RouteJob> job_;
    IMPLEMENT_REFCOUNTING(LegacyReadCallback);
  };

  // No hook answered: a custom scheme has nobody else to serve it; a routed http address
  // would have gone to the network, where such an address finds nothing.
  void NoHandler() {
    if (routed_http_)
      FailWith(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "Not found");
    else
      FailWith(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, "Unknown URL scheme");
  }

  void Fail(cef_errorcode_t code) {
    if (code == ERR_ABORTED)
      FailWith(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "Request cancelled");
    else
      FailWith(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED,
               ("Request failed (" + std::to_string(code) + ")").c_str());
  }

  void FailWith(GQuark domain, int code, const char* message) {
    if (finished_)
      return;
    if (handler_)
      handler_->Cancel();
    finished_ = true;
    GError* error = g_error_new_literal(domain, code, message);
    CefRefPtr<RouteJob> self(this);
    PostToUI([self, error] {
      webkit_uri_scheme_request_finish_error(self->scheme_request_, error);
      g_error_free(error);
      self->ReleaseOnUI();
    });
  }

  // IO thread: the whole answer is here; the UI thread hands it to the web engine.
  void Finish() {
    if (finished_)
      return;
    finished_ = true;
    CefRefPtr<RouteJob> self(this);
    PostToUI([self] { self->FinishOnUI(); });
  }

  // The body as bytes for the web engine, without a copy: the handler's memory, kept
  // alive by its owner, or the bytes read from the handler.
  GBytes* TakeBodyBytes() {
    if (body_owner_) {
      auto* owner = new CefRefPtr<CefBaseRefCounted>(std::move(body_owner_));
      return g_bytes_new_with_free_func(
          body_size_ ? body_data_ : nullptr, body_size_,
          [](gpointer data) { delete static_cast<CefRefPtr<CefBaseRefCounted>*>(data); }, owner);
    }
    auto* body = new std::string(std::move(body_));
    return g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        body);
  }

  void FinishOnUI() {
    GInputStream* stream = nullptr;
    gint64 size = -1;
    if (pull_stream_) {
      stream = NewPullInputStream(std::move(pull_stream_));
      size = pull_size_;
    } else {
      GBytes* bytes = TakeBodyBytes();
      if (routed_http_ && is_navigation_ && redirect_.empty() && ShowUnderOwnAddress(bytes))
        return;
      size = static_cast<gint64>(g_bytes_get_size(bytes));
      stream = g_memory_input_stream_new_from_bytes(bytes);
      g_bytes_unref(bytes);
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);

    int status = redirect_.empty() && response_ ? response_->GetStatus() : 302;
    if (status <= 0)
      status = 200;
    std::string status_text = response_ ? response_->GetStatusText().ToString() : std::string();
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                          status_text.empty() ? nullptr : status_text.c_str());
    std::string mime = response_ ? response_->GetMimeType().ToString() : std::string();
    if (mime.empty())
      mime = "text/html";
    std::string charset = response_ ? response_->GetCharset().ToString() : std::string();
    std::string content_type = charset.empty() ? mime : mime + "; charset=" + charset;
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (response_) {
      CefResponse::HeaderMap map;
      response_->GetHeaderMap(map);
      for (const auto& [name, value] : map)
        soup_message_headers_append(headers, name.ToString().c_str(), value.ToString().c_str());
    }
    // Pages see an empty type unless it is also an explicit header.
    if (!soup_message_headers_get_one(headers, "Content-Type"))
      soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    if (!redirect_.empty())
      soup_message_headers_replace(headers, "Location", redirect_.c_str());
    // Routed addresses stand for http ones, but the page sees another scheme: fetch and
    // XHR from the page's own origin (an http one, or the routed document's) need the
    // answer to allow that origin.
    if (routed_http_ && !soup_message_headers_get_one(headers, "Access-Control-Allow-Origin")) {
      soup_message_headers_replace(headers, "Access-Control-Allow-Origin",
                                   origin_.empty() ? "*" : origin_.c_str());
      soup_message_headers_append(headers, "Vary", "Origin");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(scheme_request_, response);
    g_object_unref(response);
    ReleaseOnUI();
  }

  // A routed document would take the routing scheme's address as its own: its bytes are
  // loaded again for the original address (the web process sends that load out as it is),
  // and the routed load is cancelled, superseded. False when there is no view to load in.
  bool ShowUnderOwnAddress(GBytes* bytes) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(scheme_request_);
    if (!view)
      return false;
    std::string mime = response_ ? response_->GetMimeType().ToString() : std::string();
    if (mime.empty())
      mime = "text/html";
    const std::string charset = response_ ? response_->GetCharset().ToString() : std::string();
    const std::string uri = request_->GetURL().ToString();
    webkit_web_view_load_bytes(view, bytes, mime.c_str(),
                               charset.empty() ? nullptr : charset.c_str(), uri.c_str());
    g_bytes_unref(bytes);
    GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED,
                                        "Shown under its own address");
    webkit_uri_scheme_request_finish_error(scheme_request_, error);
    g_error_free(error);
    ReleaseOnUI();
    return true;
  }

  // The web engine's objects are let go on the UI thread only.
  void ReleaseOnUI() {
    if (scheme_request_) {
      g_object_unref(scheme_request_);
      scheme_request_ = nullptr;
    }
  }

  template <class F>
  void PostToUI(F&& work) {
    if (!TaskThreads::Get().Post(TID_UI, std::function<void()>(std::forward<F>(work))))
      LOG(WARNING) << "A resource request was dropped: the engine has stopped";
  }

 public:
  ~RouteJob() override {
    // Normally released on the UI thread already; otherwise it leaks rather than touch
    // the web engine from a foreign thread.
  }

 private:
  WebKitURISchemeRequest* scheme_request_;
  const bool routed_http_;
  CefRefPtr<BrowserHostImpl> browser_;
  CefRefPtr<CefFrame> frame_;
  CefRefPtr<CefClient> client_;
  CefRefPtr<CefRequest> request_;
  bool is_navigation_ = false;
  std::string origin_;  // the request's Origin header
  CefRefPtr<CefResourceRequestHandler> resource_request_handler_;
  CefRefPtr<CefResourceHandler> handler_;
  CefRefPtr<CefResponse> response_;
  bool legacy_ = false;
  bool handler_asked_ = false;
  bool headers_read_ = false;
  bool finished_ = false;
  std::string redirect_;
  std::string buffer_;
  std::string body_;
  CefRefPtr<CefBaseRefCounted> body_owner_;
  const void* body_data_ = nullptr;
  size_t body_size_ = 0;
  CefRefPtr<CefPullStream> pull_stream_;  // a body read by the web engine itself
  int64_t pull_size_ = -1;

  IMPLEMENT_REFCOUNTING(RouteJob);
};

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer routed_http) {
  CefRefPtr<RouteJob> job = new RouteJob(request, routed_http != nullptr);
  job->Start();
}

}  // namespace

void RegisterResourceSchemes(WebKitWebContext* context, const std::vector<std::string>& schemes) {
  for (const std::string& scheme : schemes)
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), OnSchemeRequest, nullptr,
                                           nullptr);
  static int routed_marker = 1;
  for (const char* scheme : {kRoutedHttpScheme, kRoutedHttpsScheme}) {
    webkit_web_context_register_uri_scheme(context, scheme, OnSchemeRequest, &routed_marker,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // They stand for http(s) addresses the pages may use from https pages too.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace engine
