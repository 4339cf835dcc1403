/*
 * Drives a resource manager through one request the way a browser would and gathers the outcome
 * for tests. Fetch builds the request, runs the before-load step on the IO thread, flushes the
 * engine so that pending work can reach the callback, then asks for a handler and reads its whole
 * response. Tests that need to act between those steps can call StartRequest and FinishRequest
 * themselves, passing the same request and callback to both.
 */
#include "tests/resources/fetch_helper.h"

#include "include/cef_response.h"
#include "include/internal/cef_request_internal.h"

namespace velmora_test {

// The value 1 counts as continued, anything else as cancelled. The order list is optional; its
// lock is needed because several callbacks may share one list.
void RecordingCallback::Record(int what) {
  (what == 1 ? continued_ : cancelled_)++;
  if (order_) {
    std::lock_guard<std::mutex> hold(*order_lock_);
    order_->push_back(name_);
  }
}

CefRefPtr<CefRequest> MakeRequest(const std::string& url,
                                  const std::multimap<std::string, std::string>& headers) {
  // Atomic, so requests made on different threads still get distinct ids.
  static std::atomic<uint64_t> next_id{1000};
  CefRefPtr<CefRequest> request =
      cef_internal::CreateEngineRequest(next_id++, RT_SUB_RESOURCE, TT_LINK);
  request->SetURL(url);
  CefRequest::HeaderMap map;
  for (const auto& [name, value] : headers)
    map.insert({name, value});
  request->SetHeaderMap(map);
  return request;
}

cef_return_value_t StartRequest(TestEngine& engine,
                                CefRefPtr<CefResourceManager> manager,
                                CefRefPtr<CefRequest> request,
                                CefRefPtr<RecordingCallback> callback) {
  cef_return_value_t result = RV_CANCEL;
  // RunAndWait blocks until the task is done, which is why capturing locals by reference works
  // here.
  engine.RunAndWait(
      TID_IO, [&] { result = manager->OnBeforeResourceLoad(nullptr, nullptr, request, callback); });
  return result;
}

FetchResult FinishRequest(TestEngine& engine,
                          CefRefPtr<CefResourceManager> manager,
                          CefRefPtr<CefRequest> request,
                          CefRefPtr<RecordingCallback> callback,
                          cef_return_value_t before_load) {
  FetchResult r;
  r.before_load = before_load;
  // The counts are taken before the handler runs, so later callback calls are not included.
  r.continued = callback->continued();
  r.cancelled = callback->cancelled();
  engine.RunAndWait(TID_IO, [&] {
    CefRefPtr<CefResourceHandler> handler = manager->GetResourceHandler(nullptr, nullptr, request);
    // Without a handler, has_handler and the response fields keep their defaults. The before_load
    // result is only passed along and does not stop the lookup.
    if (!handler)
      return;
    r.has_handler = true;
    bool handle = false;
    handler->Open(request, handle, nullptr);
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = 0;
    CefString redirect;
    handler->GetResponseHeaders(response, length, redirect);
    r.status = response->GetStatus();
    r.status_text = response->GetStatusText().ToString();
    r.mime_type = response->GetMimeType().ToString();
    CefResponse::HeaderMap map;
    response->GetHeaderMap(map);
    for (const auto& [name, value] : map)
      r.headers.insert({name.ToString(), value.ToString()});
    char buf[4096];
    int n = 0;
    // Stops when Read returns false or delivers nothing. With full reads, a 5000-byte body arrives
    // as 4096 and then 904 bytes.
    while (handler->Read(buf, sizeof(buf), n, nullptr) && n > 0)
      r.body.append(buf, static_cast<size_t>(n));
  });
  return r;
}

FetchResult Fetch(TestEngine& engine,
                  CefRefPtr<CefResourceManager> manager,
                  const std::string& url,
                  const std::multimap<std::string, std::string>& headers) {
  CefRefPtr<CefRequest> request = MakeRequest(url, headers);
  CefRefPtr<RecordingCallback> callback = new RecordingCallback();
  const cef_return_value_t before = StartRequest(engine, manager, request, callback);
  engine.Flush();
  return FinishRequest(engine, manager, request, callback, before);
}

}  // namespace velmora_test
