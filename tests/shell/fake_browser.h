// Stand-in browsers: each has an id and a host that logs the close requests it gets.
#pragma once

#include <utility>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_client.h"

// (browser id, force) of every CloseBrowser call, in order.
using CloseLog = std::vector<std::pair<int, bool>>;

class FakeBrowser;

class FakeHost : public CefBrowserHost {
 public:
  FakeHost(FakeBrowser* browser, CloseLog* log) : browser_(browser), log_(log) {}

  void CloseBrowser(bool force_close) override;
  CefRefPtr<CefBrowser> GetBrowser() override;

  bool TryCloseBrowser() override { return false; }
  void SetFocus(bool) override {}
  CefWindowHandle GetWindowHandle() override { return nullptr; }
  CefWindowHandle GetOpenerWindowHandle() override { return nullptr; }
  bool HasView() override { return false; }
  CefRefPtr<CefClient> GetClient() override { return nullptr; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return nullptr; }
  double GetZoomLevel() override { return 0; }
  void SetZoomLevel(double) override {}
  void StartDownload(const CefString&) override {}
  void Print() override {}
  void ShowDevTools(const CefWindowInfo&,
                    CefRefPtr<CefClient>,
                    const CefBrowserSettings&,
                    const CefPoint&) override {}
  void CloseDevTools() override {}
  bool HasDevTools() override { return false; }
  void WasResized() override {}
  void WasHidden(bool) override {}
  void NotifyMoveOrResizeStarted() override {}

 private:
  FakeBrowser* browser_;  // the browser owns its host
  CloseLog* log_;
  IMPLEMENT_REFCOUNTING(FakeHost);
};

class FakeBrowser : public CefBrowser {
 public:
  FakeBrowser(int id, CloseLog* log) : id_(id), host_(new FakeHost(this, log)) {}

  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }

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
  int id_;
  CefRefPtr<FakeHost> host_;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

inline void FakeHost::CloseBrowser(bool force_close) {
  log_->emplace_back(browser_->GetIdentifier(), force_close);
}

inline CefRefPtr<CefBrowser> FakeHost::GetBrowser() {
  return browser_;
}
