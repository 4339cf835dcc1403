// The base of the tests' stand-in browsers: a browser known by its identifier that has
// no host, no frames and no history; a stand-in overrides what its tests look at.
// Reference counting is left to the stand-in (IMPLEMENT_REFCOUNTING).
#pragma once

#include <vector>

#include "include/cef_browser.h"

namespace velmora_test {

class StandInBrowser : public CefBrowser {
 public:
  explicit StandInBrowser(int id) : id_(id) {}

  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override {}
  void ReloadIgnoreCache() override {}
  void StopLoad() override {}
  bool IsPopup() override { return false; }
  bool HasDocument() override { return false; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame(int64_t) override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame(const CefString&) override { return nullptr; }
  size_t GetFrameCount() override { return 0; }
  void GetFrameIdentifiers(std::vector<int64_t>&) override {}
  void GetFrameNames(std::vector<CefString>&) override {}

 private:
  const int id_;
};

}  // namespace velmora_test
