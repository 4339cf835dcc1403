// The client's context menu: every page and frame menu is the one item that opens the
// developer tools.
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "shell/simple_handler.h"

namespace {

constexpr int kDevelopToolsCommand = 26500;
constexpr char kDevelopToolsLabel[] = "开发者工具";

}  // namespace

void SimpleHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>,
                                        CefRefPtr<CefFrame>,
                                        CefRefPtr<CefContextMenuParams> params,
                                        CefRefPtr<CefMenuModel> model) {
  const int flags = params->GetTypeFlags();
  if ((flags & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME)) == 0)
    return;
  // A menu the engine would not show stays away.
  if (model->GetCount() == 0)
    return;
  model->Clear();
  model->AddItem(kDevelopToolsCommand, kDevelopToolsLabel);
}

bool SimpleHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser,
                                         CefRefPtr<CefFrame>,
                                         CefRefPtr<CefContextMenuParams>,
                                         int command_id,
                                         EventFlags) {
  if (command_id != kDevelopToolsCommand)
    return false;
  ShowDevelopTools(browser);
  return true;
}

void SimpleHandler::ShowDevelopTools(CefRefPtr<CefBrowser> browser) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<SimpleHandler> self(this);
    CefPostTask(TID_UI, [self, browser] { self->ShowDevelopTools(browser); });
    return;
  }
  if (!browser)
    return;
  CefWindowInfo window_info;
  CefBrowserSettings settings;
  // (0, 0): no element is picked for inspection.
  browser->GetHost()->ShowDevTools(window_info, this, settings, CefPoint());
}
