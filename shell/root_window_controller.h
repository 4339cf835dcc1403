// The main window's controller. The window comes from the interface file
// "RootWindowController" and is loaded on first use; loading it creates the browser client
// and the bank browser on the start URL, inside the window's "content" container.
//
// Creating the controller stores it in g_rwc, through which the rest of the program
// reaches the main window.
#pragma once

#include <memory>
#include <string>

#include "shell/assistant_window_controller.h"
#include "shell/settings_window_controller.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

class SimpleHandler;

class RootWindowController {
 public:
  RootWindowController();
  ~RootWindowController();
  RootWindowController(const RootWindowController&) = delete;
  RootWindowController& operator=(const RootWindowController&) = delete;

  // Loads the window when it has not been loaded yet, then shows and raises it. Does
  // nothing once the window has closed for good.
  void showWindow();

  // The window, loading it on first use; null when it could not be loaded or has closed.
  GtkWindow* window();

  bool isWindowVisible() const;

  // Shows and hides the child windows: 0 neither; 1 the assistant window on its check
  // tab; 2 the settings window; 3 both; 4 the assistant window on its question tab; any
  // other value only attaches them to the main window again.
  void showChildWindow(int n);

  // The settings row `name` as an integer (its leading decimal number); 0 when the row
  // or the database cannot be read. The database is read afresh on every call.
  int GetDBType(const std::string& name);

  // Applies a zoom index the user saved (50..200 percent) to the bank browser, except on
  // the local pages and the "/video2/" pages, whose zoom stays as it is.
  void SetZoomLevel(int index);

  // The assistant window's controller; null until the main window has loaded.
  AssistantWindowController* awc() const { return awc_.get(); }
  SettingsWindowController* swc() const { return swc_.get(); }

 private:
  // Builds the window's contents and starts the bank browser; runs once.
  void windowDidLoad();
  // The window's close button: false keeps the window open.
  bool windowShouldClose();
  void windowWillClose();

  static int OnDeleteEvent(GtkWidget* widget, void* event, RootWindowController* self);
  static void OnDestroy(GtkWidget* widget, RootWindowController* self);

  // The browser client, owned by the browsers that use it.
  SimpleHandler* handler_ = nullptr;
  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  bool loaded_ = false;
  std::unique_ptr<AssistantWindowController> awc_;
  std::unique_ptr<SettingsWindowController> swc_;
};
