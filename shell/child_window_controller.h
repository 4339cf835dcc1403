// A fixed-size window attached to the main window: loaded from its interface file on
// first use, kept above its parent and centred on it, shown and hidden by the main window.
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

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

  // Loads the window when needed, then shows it above its parent.
  void showWindow();
  // Hides the window; it keeps its state.
  void orderOut();

 protected:
  ChildWindowController(std::string interface_name, int width, int height);

  // Called once, after the window has been built.
  virtual void windowDidLoad() {}

  GtkWidget* content() const { return content_; }

 private:
  const std::string interface_name_;
  const int width_;
  const int height_;
  GtkWindow* parentwindow_ = nullptr;
  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  bool loaded_ = false;
};
