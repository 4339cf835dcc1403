// Answers resource requests from an ordered list of providers.
//
// The client hands every request to OnBeforeResourceLoad and GetResourceHandler (both on
// the IO thread). Providers are asked in ascending order value, equal values in the order
// they were added; the first to claim a request owns it until it calls Continue or Stop
// on it. Continue with a handler answers the request; Continue without one passes it to
// the next provider, and when none is left the engine loads it itself. Stop ends the
// request's handling: no handler and no further provider.
//
// The manager may be created and set up on any thread (set-up moves itself to the IO
// thread); it is destroyed on the IO thread.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "include/base/cef_weak_ptr.h"
#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_callback.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/cef_resource_handler.h"
#include "include/internal/cef_types.h"

class CefResourceManager : public CefBaseRefCounted {
 public:
  // Gives the URL that providers see for a request's URL (already without its query and
  // fragment).
  typedef std::function<std::string(const std::string& url)> UrlFilter;
  // Gives the mime type for a URL.
  typedef std::function<std::string(const std::string& url)> MimeTypeResolver;

  class Request;

  // A source of responses. Its methods are called on the IO thread; the manager owns it.
  class Provider {
   public:
    // True to claim the request (Continue or Stop must follow, now or later, from any
    // thread); false to pass it to the next provider.
    virtual bool OnRequest(CefRefPtr<Request> request) = 0;
    // The request this provider claimed is being cancelled (its provider is being
    // removed). Continue and Stop are ignored from now on.
    virtual void OnRequestCanceled(CefRefPtr<Request> /*request*/) {}
    virtual ~Provider() = default;
  };

  // One request as the providers see it.
  class Request : public CefBaseRefCounted {
   public:
    // The request's URL without query and fragment, passed through the URL filter.
    std::string url() const { return url_; }
    // The engine's request, headers included. Read it; do not change it.
    CefRefPtr<CefRequest> request() const { return request_; }
    UrlFilter url_filter() const { return url_filter_; }
    MimeTypeResolver mime_type_resolver() const { return mime_type_resolver_; }

    // Answers the request with handler, or with null passes it to the next provider.
    // May be called on any thread; only the first Continue or Stop of a claim counts.
    void Continue(CefRefPtr<CefResourceHandler> handler);
    // Ends the request's handling without a handler. Any thread.
    void Stop();

   private:
    friend class CefResourceManager;
    Request(base::WeakPtr<CefResourceManager> manager,
            CefRefPtr<CefRequest> request,
            CefRefPtr<CefCallback> callback,
            std::string url,
            UrlFilter url_filter,
            MimeTypeResolver mime_type_resolver);
    ~Request() override;

    // Whether a provider may still Continue or Stop it; cleared by the first of them.
    bool TakeClaim();

    const base::WeakPtr<CefResourceManager> manager_;
    const CefRefPtr<CefRequest> request_;
    const CefRefPtr<CefCallback> callback_;
    const std::string url_;
    const UrlFilter url_filter_;
    const MimeTypeResolver mime_type_resolver_;
    // IO thread only: the provider entry that holds the request now.
    uint64_t entry_id_ = 0;
    std::mutex lock_;
    bool claimed_ = false;

    IMPLEMENT_REFCOUNTING(Request);
  };

  CefResourceManager();
  CefResourceManager(const CefResourceManager&) = delete;
  CefResourceManager& operator=(const CefResourceManager&) = delete;

  // Serves URLs that begin with url_path (a "/" is added when missing) from the files
  // under directory_path; a URL without such a file is passed on. Paths that leave the
  // folder are never served.
  void AddDirectoryProvider(const std::string& url_path,
                            const std::string& directory_path,
                            int order,
                            const std::string& identifier);
  // Adds a provider of the caller's; the manager owns it from now on.
  void AddProvider(Provider* provider, int order, const std::string& identifier);
  // Removes the providers with this identifier; the requests they still hold are
  // cancelled (OnRequestCanceled) and stopped.
  void RemoveProviders(const std::string& identifier);
  void RemoveAllProviders();

  // Null restores the defaults: the type of the URL's extension from CefGetMimeType,
  // "text/html" when there is none; and no further URL filtering.
  void SetMimeTypeResolver(const MimeTypeResolver& resolver);
  void SetUrlFilter(const UrlFilter& filter);

  // IO thread. RV_CONTINUE_ASYNC when a provider claimed the request (callback is
  // continued once it is answered or passed on), RV_CONTINUE when none did.
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                          CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request,
                                          CefRefPtr<CefCallback> callback);
  // IO thread. The handler a provider gave this request (by its identifier), or null.
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                   CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request);

  // Reference counting; the last release destroys the manager on the IO thread.
  void AddRef() const override { ref_count_.AddRef(); }
  bool Release() const override;
  bool HasOneRef() const override { return ref_count_.HasOneRef(); }
  bool HasAtLeastOneRef() const override { return ref_count_.HasAtLeastOneRef(); }

 private:
  struct ProviderEntry {
    uint64_t id;
    int order;
    std::string identifier;
    std::unique_ptr<Provider> provider;
    // Requests this provider has claimed and not yet continued or stopped.
    std::map<Request*, CefRefPtr<Request>> pending;
    bool deletion_pending = false;
  };

  ~CefResourceManager() override;

  // Runs task on the IO thread: now when already there, else posted with a reference.
  void RunOnIOThread(std::function<void()> task);
  void AddProviderOnIO(std::unique_ptr<Provider> provider,
                       int order,
                       const std::string& identifier);
  void RemoveProvidersOnIO(const std::string* identifier);
  // Offers the request to the providers after entry `after_id` (0: from the first).
  // True when one claimed it.
  bool SendRequest(CefRefPtr<Request> request, uint64_t after_id);
  // The outcome of a claim, on the IO thread.
  void ContinueRequest(CefRefPtr<Request> request, CefRefPtr<CefResourceHandler> handler);
  void StopRequest(CefRefPtr<Request> request);
  // Forgets that the request's current provider holds it.
  void DetachFromEntry(Request* request);
  void EraseDeletedEntries();

  CefRefCount ref_count_;
  // IO thread only below.
  std::list<ProviderEntry> providers_;
  uint64_t next_entry_id_ = 1;
  int dispatch_depth_ = 0;
  std::map<uint64_t, CefRefPtr<CefResourceHandler>> pending_handlers_;
  UrlFilter url_filter_;
  MimeTypeResolver mime_type_resolver_;
  base::WeakPtrFactory<CefResourceManager> weak_factory_{this};
};
