// A fixed-size window attached to the main window, hosting one assistant web view on a
// local page: loaded from its interface file on first use, centred on its parent and
// brought to the front then, shown and hidden by the main window afterwards. A window
// loaded while its parent is not yet on screen waits for the parent to come on screen
// (its frame is final then) before it is centred and shown.
#pragma once

#include <memory>
#include <string>

#include "assistant/view/view_controller.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

class ChildWindowController {
 public:
  ChildWindowController(const ChildWindowController&) = delete;
  ChildWindowController& operator=(const ChildWindowController&) = delete;
  virtual ~ChildWindowController();

  // The window this one stays above and centres itself on; set before the window loads.
  void setParentwindow(GtkWindow* parent) { parentwindow_ = parent; }
  GtkWindow* parentwindow() const { return parentwindow_; }

  // The window, loaded on first use; null when its interface file cannot be loaded.
  GtkWindow* window();

  // Loads the window when needed, then shows it above its parent (once it is placed).
  void showWindow();
  // Hides the window; it keeps its state.
  void orderOut();
  // Whether the window has been centred on its parent.
  bool placed() const { return placed_; }

  // The hosted view controller, once the window has loaded; null before.
  ViewController* vc() const { return vc_.get(); }
  // Hosts `vc` in place of the present controller, which goes with its view; once the
  // window has loaded, the new controller's view takes the old one's place in it.
  void setVc(std::unique_ptr<ViewController> vc);

  // A web view the controller holds a reference to for whoever sets it (the interface
  // files connect none); no flow of the program sets or reads it.
  WebKitWebView* contentbrowser() const { return contentbrowser_; }
  void setContentbrowser(WebKitWebView* view);

 protected:
  ChildWindowController(std::string interface_name, int width, int height);

  // Called once, after the window has been built and before it is placed.
  virtual void windowDidLoad() {}

  // Puts a view controller's web view into the window's content, at the window's size.
  void AddPage(ViewController& vc);

  GtkWidget* content() const { return content_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  // Centres the window on its parent and shows it when it is to be shown, now when the
  // parent is on screen, else as soon as it comes on screen.
  void PlaceWhenParentShown();
  // Centre = the parent's centre, from the whole frames at this moment.
  void CentreOnParent();
  static int OnMapped(GtkWidget* window, void* event, ChildWindowController* self);
  static int OnParentMapped(GtkWidget* parent, void* event, ChildWindowController* self);
  void StopWaitingForParent();

  const std::string interface_name_;
  const int width_;
  const int height_;
  GtkWindow* parentwindow_ = nullptr;
  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  WebKitWebView* contentbrowser_ = nullptr;
  std::unique_ptr<ViewController> vc_;
  bool loaded_ = false;
  bool placed_ = false;
  // Whether the window has been centred with its window manager's frame.
  bool framed_ = false;
  // Whether the window is to be on screen once it is placed.
  bool wanted_ = false;
  // The parent the window waits for, and the handler that waits.
  GtkWindow* waiting_for_ = nullptr;
  unsigned long parent_mapped_handler_ = 0;
};
