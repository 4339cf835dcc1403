#include "shell/root_window_controller.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "assistant/settings_store.h"
#include "base/deployment_settings.h"
#include "shell/interface_file.h"
#include "shell/simple_application.h"
#include "shell/simple_handler.h"

namespace {

std::string StartUrl() {
  if (auto url = velmora::ReadSetting(velmora::setting::kStartUrl); url && !url->empty())
    return *url;
  std::fprintf(stderr, "Velmora: no start URL; set \"%s\" in %s\n",
               std::string(velmora::setting::kStartUrl).c_str(),
               velmora::SettingsFilePath().c_str());
  return "about:blank";
}

}  // namespace

RootWindowController::RootWindowController() {
  g_rwc = this;
}

RootWindowController::~RootWindowController() {
  awc_.reset();
  swc_.reset();
  if (window_)
    gtk_widget_destroy(GTK_WIDGET(window_));
}

GtkWindow* RootWindowController::window() {
  if (!loaded_) {
    loaded_ = true;
    const InterfaceWindow loaded = LoadInterfaceWindow("RootWindowController");
    if (!loaded.window)
      return nullptr;
    window_ = loaded.window;
    content_ = loaded.content;
    windowDidLoad();
  }
  return window_;
}

void RootWindowController::showWindow() {
  if (GtkWindow* w = window())
    gtk_window_present(w);
}

bool RootWindowController::isWindowVisible() const {
  if (!window_ || !gtk_widget_get_mapped(GTK_WIDGET(window_)))
    return false;
  // Minimised, or withdrawn by the desktop behind the toolkit's back, counts as hidden.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk_window && !(gdk_window_get_state(gdk_window) &
                         (GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED));
}

void RootWindowController::windowDidLoad() {
  // Every GTK signal of the main window is connected here.
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);

  gtk_window_set_application(window_, SimpleApplication::sharedApplication()->gtk_application());

  handler_ = new SimpleHandler();

  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window_, &width, &height);
  CefWindowInfo window_info;
  window_info.SetAsChild(content_, CefRect(0, 0, width, height));
  CefBrowserSettings browser_settings;
  if (!CefBrowserHost::CreateBrowser(window_info, handler_, StartUrl(), browser_settings, nullptr,
                                     nullptr)) {
    std::fprintf(stderr, "Velmora: the browser could not be created\n");
  }

  // The child windows. The assistant window is loaded now, so its view controller answers
  // the bank pages from the start; it is shown when a page or the user asks for it.
  awc_ = std::make_unique<AssistantWindowController>();
  awc_->setParentwindow(window_);
  awc_->window();
  swc_ = std::make_unique<SettingsWindowController>();
}

void RootWindowController::showChildWindow(int n) {
  if (!awc_ || !swc_)
    return;
  // Attach both again: a child window centres itself on its parent when it first loads.
  awc_->setParentwindow(window_);
  swc_->setParentwindow(window_);
  switch (n) {
    case 0:
      awc_->orderOut();
      swc_->orderOut();
      break;
    case 1:
      swc_->orderOut();
      awc_->showWindow();
      awc_->showcheck();
      break;
    case 2:
      awc_->orderOut();
      swc_->showWindow();
      swc_->reload();
      break;
    case 3:
      awc_->showWindow();
      swc_->showWindow();
      swc_->reload();
      break;
    case 4:
      swc_->orderOut();
      awc_->showWindow();
      awc_->showquestion();
      break;
    default:
      break;
  }
}

bool RootWindowController::windowShouldClose() {
  SimpleHandler* handler = SimpleHandler::GetInstance();
  // Nothing to wait for: closing is under way, or there is no bank browser to close.
  if (!handler || handler->closing_ || !handler->GetMainBrowser())
    return true;
  // Closing the main window ends the program: every browser is asked to close, pages may
  // still refuse through their unload handlers. Once the main browser is closing, the
  // window is asked again and lets itself close.
  handler->CloseAllBrowsers(false);
  return false;
}

void RootWindowController::windowWillClose() {
  window_ = nullptr;
  content_ = nullptr;
  // The child windows go with their parent; their controllers stay for the bridge.
  for (ChildWindowController* child : {static_cast<ChildWindowController*>(awc_.get()),
                                       static_cast<ChildWindowController*>(swc_.get())}) {
    if (child) {
      child->orderOut();
      child->setParentwindow(nullptr);
    }
  }
  // Without a bank browser no browser close will end the program; end it here.
  SimpleHandler* handler = SimpleHandler::GetInstance();
  if (!handler || (!handler->closing_ && !handler->GetMainBrowser()))
    CefQuitMessageLoop();
}

// static
int RootWindowController::OnDeleteEvent(GtkWidget*, void*, RootWindowController* self) {
  return self->windowShouldClose() ? FALSE : TRUE;
}

// static
void RootWindowController::OnDestroy(GtkWidget*, RootWindowController* self) {
  self->windowWillClose();
}

int RootWindowController::GetDBType(const std::string& name) {
  return gettype(name);
}

void RootWindowController::SetZoomLevel(int index) {
  if (!handler_ || index < 50 || index > 200)
    return;
  CefRefPtr<CefBrowser> browser = handler_->GetMainBrowser();
  if (!browser)
    return;
  const std::string url = browser->GetMainFrame()->GetURL().ToString();
  if (url.starts_with("browser://local/") || url.find("/video2/") != std::string::npos)
    return;
  browser->GetHost()->SetZoomLevel((index - 100) / 25.0);
}
