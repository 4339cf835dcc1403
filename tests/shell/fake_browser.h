// Stand-in browsers: each has an id and a host that logs the close requests it gets.
#pragma once

#include <utility>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "tests/support/stand_in_browser.h"

// (browser id, force) of every CloseBrowser call, in order.
using CloseLog = std::vector<std::pair<int, bool>>;

// Host and browser refer to each other, so the two host methods that use the browser are defined
// below, where FakeBrowser is complete.
class FakeBrowser;

class FakeHost : public CefBrowserHost {
 public:
  // Both pointers are plain: a counted reference back to the browser would form a cycle and
  // neither would be freed. The log must outlive the host, since CloseBrowser writes to it.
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

class FakeBrowser : public velmora_test::StandInBrowser {
 public:
  FakeBrowser(int id, CloseLog* log) : StandInBrowser(id), host_(new FakeHost(this, log)) {}

  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }

 private:
  CefRefPtr<FakeHost> host_;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// Logging is all that happens: a test that needs the browser to end must call the handler's
// DoClose and OnBeforeClose itself. Inline, because several test files include this header.
inline void FakeHost::CloseBrowser(bool force_close) {
  log_->emplace_back(browser_->GetIdentifier(), force_close);
}

// Builds a counted reference from the plain pointer, so the browser must still be alive here.
inline CefRefPtr<CefBrowser> FakeHost::GetBrowser() {
  return browser_;
}
