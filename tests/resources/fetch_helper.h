// Drives one request through a resource manager the way the engine does: the manager's
// OnBeforeResourceLoad on the IO thread, then (once its callback has been continued)
// GetResourceHandler and the handler's headers and body.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_callback.h"
#include "include/wrapper/cef_resource_manager.h"
#include "tests/resources/test_engine.h"

namespace velmora_test {

// Records how a request's callback was completed.
class RecordingCallback : public CefCallback {
 public:
  explicit RecordingCallback(std::string name = {},
                             std::vector<std::string>* order = nullptr,
                             std::mutex* order_lock = nullptr)
      : name_(std::move(name)), order_(order), order_lock_(order_lock) {}
  void Continue() override { Record(1); }
  void Cancel() override { Record(2); }
  int continued() const { return continued_; }
  int cancelled() const { return cancelled_; }

 private:
  void Record(int what);
  const std::string name_;
  std::vector<std::string>* const order_;
  std::mutex* const order_lock_;
  std::atomic<int> continued_{0};
  std::atomic<int> cancelled_{0};
  IMPLEMENT_REFCOUNTING(RecordingCallback);
};

struct FetchResult {
  cef_return_value_t before_load = RV_CANCEL;
  int continued = 0;
  int cancelled = 0;
  bool has_handler = false;
  int status = 0;
  std::string status_text;
  std::string mime_type;
  std::multimap<std::string, std::string> headers;
  std::string body;
};

// A request as the engine makes it, with a fresh identifier.
CefRefPtr<CefRequest> MakeRequest(const std::string& url,
                                  const std::multimap<std::string, std::string>& headers = {});

// Starts the request on the IO thread; returns the manager's answer.
cef_return_value_t StartRequest(TestEngine& engine,
                                CefRefPtr<CefResourceManager> manager,
                                CefRefPtr<CefRequest> request,
                                CefRefPtr<RecordingCallback> callback);

// Collects the handler (if any) and its whole response, on the IO thread.
FetchResult FinishRequest(TestEngine& engine,
                          CefRefPtr<CefResourceManager> manager,
                          CefRefPtr<CefRequest> request,
                          CefRefPtr<RecordingCallback> callback,
                          cef_return_value_t before_load);

// StartRequest, wait for every thread to settle, FinishRequest.
FetchResult Fetch(TestEngine& engine,
                  CefRefPtr<CefResourceManager> manager,
                  const std::string& url,
                  const std::multimap<std::string, std::string>& headers = {});

}  // namespace velmora_test
