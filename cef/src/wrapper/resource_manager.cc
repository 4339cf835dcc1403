/*
 * Offers each resource request to a list of providers in ascending order until one takes it, and
 * keeps the handler a provider supplies until the engine asks for it. OnBeforeResourceLoad starts
 * the round through SendRequest; a provider answers with Continue or Stop on the Request, and that
 * answer is posted to the IO thread, where the round goes on or ends. The provider list, the
 * filters and the waiting handlers have no lock: they are touched on the IO thread, and calls from
 * elsewhere are moved there by RunOnIOThread. Only a request's claim is guarded by a lock, since a
 * provider may answer from another thread.
 */
#include "include/wrapper/cef_resource_manager.h"

#include <iterator>
#include <utility>

#include "include/base/cef_logging.h"
#include "include/cef_parser.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"

namespace {

// The URL up to its first "?" or "#".
std::string WithoutQueryAndFragment(const std::string& url) {
  return url.substr(0, url.find_first_of("?#"));
}

std::string DefaultMimeType(const std::string& url) {
  const std::string path = WithoutQueryAndFragment(url);
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos) {
    const std::string type = CefGetMimeType(path.substr(dot + 1)).ToString();
    if (!type.empty())
      return type;
  }
  return "text/html";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Request

CefResourceManager::Request::Request(base::WeakPtr<CefResourceManager> manager,
                                     CefRefPtr<CefRequest> request,
                                     CefRefPtr<CefCallback> callback,
                                     std::string url,
                                     UrlFilter url_filter,
                                     MimeTypeResolver mime_type_resolver)
    : manager_(std::move(manager)),
      request_(std::move(request)),
      callback_(std::move(callback)),
      url_(std::move(url)),
      url_filter_(std::move(url_filter)),
      mime_type_resolver_(std::move(mime_type_resolver)) {}

CefResourceManager::Request::~Request() = default;

// The claim is the right to answer once. SendRequest sets it before each OnRequest, and whoever
// gets true here has used it up; a second Continue or Stop gets false and does nothing.
bool CefResourceManager::Request::TakeClaim() {
  std::lock_guard<std::mutex> hold(lock_);
  return std::exchange(claimed_, false);
}

void CefResourceManager::Request::Continue(CefRefPtr<CefResourceHandler> handler) {
  if (!TakeClaim())
    return;
  CefRefPtr<Request> self(this);
  // The outcome is always handled in a task of its own, also when the provider answers
  // from inside OnRequest, so the engine never sees the callback before the answer to
  // OnBeforeResourceLoad.
  const bool posted = CefPostTask(TID_IO, [self, handler] {
    if (CefResourceManager* manager = self->manager_.get())
      manager->ContinueRequest(self, handler);
    else
      self->callback_->Cancel();
  });
  if (!posted)
    callback_->Cancel();
}

void CefResourceManager::Request::Stop() {
  if (!TakeClaim())
    return;
  CefRefPtr<Request> self(this);
  const bool posted = CefPostTask(TID_IO, [self] {
    if (CefResourceManager* manager = self->manager_.get())
      manager->StopRequest(self);
    else
      self->callback_->Cancel();
  });
  if (!posted)
    callback_->Cancel();
}

// ---------------------------------------------------------------------------------------
// Manager

CefResourceManager::CefResourceManager() = default;

CefResourceManager::~CefResourceManager() {
  // Providers go first, so that none can answer into a half-destroyed manager; the
  // requests they still hold are stopped.
  weak_factory_.InvalidateWeakPtrs();
  RemoveProvidersOnIO(nullptr);
  providers_.clear();
}

// Posts the deletion to the IO thread when the last reference goes elsewhere, because the
// destructor calls providers and invalidates weak pointers that IO tasks read. If the task cannot
// be posted, the object is deleted right here.
bool CefResourceManager::Release() const {
  if (!ref_count_.Release())
    return false;
  auto* self = const_cast<CefResourceManager*>(this);
  if (CefCurrentlyOn(TID_IO) || !CefPostTask(TID_IO, [self] { delete self; }))
    delete self;
  return true;
}

void CefResourceManager::RunOnIOThread(std::function<void()> task) {
  if (CefCurrentlyOn(TID_IO)) {
    task();
    return;
  }
  // The reference keeps the manager alive until the task has run; the tasks themselves capture
  // only a bare this.
  CefRefPtr<CefResourceManager> self(this);
  // Without an engine there is no other thread to move to: run here.
  if (!CefPostTask(TID_IO, [self, task] { task(); }))
    task();
}

// Takes ownership of the raw pointer. The provider may join the list only after this call has
// returned, when the caller is not on the IO thread.
void CefResourceManager::AddProvider(Provider* provider, int order, const std::string& identifier) {
  if (!provider)
    return;
  // std::function needs a copyable callable; the shared holder hands the provider on.
  auto owned = std::make_shared<std::unique_ptr<Provider>>(provider);
  RunOnIOThread(
      [this, owned, order, identifier] { AddProviderOnIO(std::move(*owned), order, identifier); });
}

void CefResourceManager::AddProviderOnIO(std::unique_ptr<Provider> provider,
                                         int order,
                                         const std::string& identifier) {
  // After the last entry whose order is not greater: equal orders keep their sequence.
  auto it = providers_.end();
  // Walks back from the end past greater orders. With orders 0, 5, 10 a new 5 stops in front of
  // the 10 and so lands behind the older 5.
  while (it != providers_.begin() && std::prev(it)->order > order)
    --it;
  ProviderEntry entry{next_entry_id_++, order, identifier, std::move(provider), {}, false};
  providers_.insert(it, std::move(entry));
}

void CefResourceManager::RemoveProviders(const std::string& identifier) {
  // The address is that of the lambda's own copy, which lives as long as the task. A null pointer
  // means every provider.
  RunOnIOThread([this, identifier] { RemoveProvidersOnIO(&identifier); });
}

void CefResourceManager::RemoveAllProviders() {
  RunOnIOThread([this] { RemoveProvidersOnIO(nullptr); });
}

void CefResourceManager::RemoveProvidersOnIO(const std::string* identifier) {
  for (ProviderEntry& entry : providers_) {
    if (entry.deletion_pending || (identifier && entry.identifier != *identifier))
      continue;
    // Marked before the provider is called, so that neither a dispatch in progress nor a second
    // removal picks this entry up again.
    entry.deletion_pending = true;
    // The requests are moved out first, so the loop walks a local map that calls made from the
    // provider cannot change.
    auto pending = std::move(entry.pending);
    entry.pending.clear();
    for (auto& [raw, request] : pending) {
      // Continue and Stop from the provider are ignored from here on.
      request->TakeClaim();
      entry.provider->OnRequestCanceled(request);
      request->callback_->Continue();
    }
  }
  EraseDeletedEntries();
}

void CefResourceManager::EraseDeletedEntries() {
  // A provider that removes providers from inside its own OnRequest is still on the
  // stack; its entry goes once the dispatch has returned.
  if (dispatch_depth_ > 0)
    return;
  providers_.remove_if([](const ProviderEntry& e) { return e.deletion_pending; });
}

void CefResourceManager::SetMimeTypeResolver(const MimeTypeResolver& resolver) {
  RunOnIOThread([this, resolver] { mime_type_resolver_ = resolver; });
}

void CefResourceManager::SetUrlFilter(const UrlFilter& filter) {
  RunOnIOThread([this, filter] { url_filter_ = filter; });
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser> /*browser*/,
                                                            CefRefPtr<CefFrame> /*frame*/,
                                                            CefRefPtr<CefRequest> request,
                                                            CefRefPtr<CefCallback> callback) {
  CEF_REQUIRE_IO_THREAD();
  if (!request || !callback || providers_.empty())
    return RV_CONTINUE;

  // The filter and resolver are copied into the request, so replacing them later affects new
  // requests only.
  UrlFilter filter = url_filter_;
  MimeTypeResolver resolver = mime_type_resolver_ ? mime_type_resolver_ : DefaultMimeType;
  std::string url = WithoutQueryAndFragment(request->GetURL().ToString());
  if (filter)
    url = filter(url);

  CefRefPtr<Request> state =
      new Request(weak_factory_.GetWeakPtr(), request, callback, std::move(url), filter, resolver);
  // RV_CONTINUE_ASYNC promises the engine that the callback will be used later; that is right only
  // when some provider holds the request or has already answered it.
  return SendRequest(state, 0) ? RV_CONTINUE_ASYNC : RV_CONTINUE;
}

// Offers the request to the providers after the entry with id after_id, or from the front when it
// is 0. No entry may therefore carry the id 0. Returns true when a provider took the request,
// false when the list ran out.
bool CefResourceManager::SendRequest(CefRefPtr<Request> request, uint64_t after_id) {
  auto it = providers_.begin();
  if (after_id != 0) {
    while (it != providers_.end() && it->id != after_id)
      ++it;
    if (it != providers_.end())
      ++it;
  }
  bool claimed = false;
  // While this is above zero, removed entries are only marked, so the iterator stays valid across
  // OnRequest. It is a counter rather than a flag because dispatches can nest.
  ++dispatch_depth_;
  for (; it != providers_.end(); ++it) {
    if (it->deletion_pending)
      continue;
    {
      std::lock_guard<std::mutex> hold(request->lock_);
      request->claimed_ = true;
    }
    // Entry id and pending record are set before the call, so that a removal made inside OnRequest
    // finds this request and the answer task knows where to go on.
    request->entry_id_ = it->id;
    it->pending[request.get()] = request;
    if (it->provider->OnRequest(request)) {
      claimed = true;
      break;
    }
    // Declined. A provider that answered anyway has posted its answer: honour it.
    it->pending.erase(request.get());
    // Taking the claim back closes the request to late answers from a provider that declined. If
    // the claim is already gone, an answer has been given, and offering the request to the next
    // provider would lead to two outcomes.
    if (!request->TakeClaim()) {
      it->pending[request.get()] = request;
      claimed = true;
      break;
    }
  }
  --dispatch_depth_;
  EraseDeletedEntries();
  if (!claimed)
    request->entry_id_ = 0;
  return claimed;
}

void CefResourceManager::DetachFromEntry(Request* request) {
  for (ProviderEntry& entry : providers_) {
    if (entry.id == request->entry_id_) {
      entry.pending.erase(request);
      return;
    }
  }
}

void CefResourceManager::ContinueRequest(CefRefPtr<Request> request,
                                         CefRefPtr<CefResourceHandler> handler) {
  CEF_REQUIRE_IO_THREAD();
  DetachFromEntry(request.get());
  if (handler) {
    // Stored before Continue, since the engine may ask for the handler as soon as it is let go.
    // The request identifier is the key under which GetResourceHandler finds it.
    pending_handlers_[request->request_->GetIdentifier()] = handler;
    request->callback_->Continue();
    return;
  }
  // Passed on: the next providers, then the engine.
  if (!SendRequest(request, request->entry_id_))
    request->callback_->Continue();
}

// Ends the round without asking further providers. The load itself is not cancelled: Continue
// leaves it to the engine's own handling.
void CefResourceManager::StopRequest(CefRefPtr<Request> request) {
  CEF_REQUIRE_IO_THREAD();
  DetachFromEntry(request.get());
  request->callback_->Continue();
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(
    CefRefPtr<CefBrowser> /*browser*/,
    CefRefPtr<CefFrame> /*frame*/,
    CefRefPtr<CefRequest> request) {
  CEF_REQUIRE_IO_THREAD();
  if (!request)
    return nullptr;
  auto it = pending_handlers_.find(request->GetIdentifier());
  if (it == pending_handlers_.end())
    return nullptr;
  CefRefPtr<CefResourceHandler> handler = it->second;
  // A handler is given out once; a second query for the same request gets null.
  pending_handlers_.erase(it);
  return handler;
}
