// The main window's controller. The window comes from the interface file
// "RootWindowController" and is loaded on first use. Loading it probes the network, builds
// the title bar (four hover buttons and the download indicator at its right end, a thin
// line under it), creates the browser client and the bank browser on the start URL, and
// attaches the assistant and settings windows.
//
// Creating the controller stores it in g_rwc, through which the rest of the program
// reaches the main window.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "shell/assistant_window_controller.h"
#include "shell/root_window_rules.h"
#include "shell/settings_window_controller.h"

typedef struct _GdkEventConfigure GdkEventConfigure;
typedef struct _GtkOverlay GtkOverlay;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

class DownloadIndicator;
class MyButton;
class SimpleHandler;

class RootWindowController {
 public:
  RootWindowController();
  ~RootWindowController();
  RootWindowController(const RootWindowController&) = delete;
  RootWindowController& operator=(const RootWindowController&) = delete;

  // Loads the window when it has not been loaded yet, brings back the windows that hiding
  // the application put away, then shows and raises the main window. Does nothing once the
  // window has closed for good.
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

  // Runs a script in the bank browser's main frame.
  void ExecuteJS(const std::string& script);

  // Navigation of the bank browser. Each does nothing without a bank browser.
  void gohome();
  void reload1();
  void goback();
  void goforward();
  void loadurl(const std::string& url);
  // Loads the assistant's page in the bank browser, whatever the control shows.
  void comboxClick();

  // The download indicator's animation, for the client's update download.
  void startdownloadgif();
  void stopdownloadgif();

  // Page navigations report here; nothing changes.
  void ShowButton(bool) {}

  // The title bar's height; 0 before the window is on screen.
  int titlebarHeight() const;

  // The assistant window's controller; null until the main window has loaded.
  AssistantWindowController* awc() const { return awc_.get(); }
  SettingsWindowController* swc() const { return swc_.get(); }
  // Put other controllers in their place; the ones they replace go with their windows.
  // The next showChildWindow attaches the new ones to the main window and shows them.
  void setAwc(std::unique_ptr<AssistantWindowController> awc) { awc_ = std::move(awc); }
  void setSwc(std::unique_ptr<SettingsWindowController> swc) { swc_ = std::move(swc); }

 private:
  // Builds the window's contents and starts the bank browser; runs once.
  void windowDidLoad();
  // The window was resized: the buttons and the indicator move to their places.
  void windowDidResize();
  // The window's close button: false keeps the window open.
  bool windowShouldClose();
  void windowWillClose();
  // Stops everything the window's controller still does for the window: the window closes.
  void detachWindow();

  // Hides every window of the program; showWindow brings them back.
  void hideApplication();
  void unhideApplication();

  // Whether the reachability host can be reached now.
  bool checknetwork();
  void CloseSettingsHandler();
  // Attaches a child window to the main window again (loading it on first use).
  void attachChild(ChildWindowController* child);
  // The bank browser's client while it exists.
  SimpleHandler* handler() const;

  // Callbacks, all connected in windowDidLoad.
  static int OnDeleteEvent(GtkWidget* widget, void* event, RootWindowController* self);
  static void OnDestroy(GtkWidget* widget, RootWindowController* self);
  static int OnTitlebarChildPosition(GtkOverlay* overlay,
                                     GtkWidget* child,
                                     void* allocation,
                                     RootWindowController* self);
  static int OnConfigure(GtkWidget* widget, GdkEventConfigure* event, RootWindowController* self);
  static int OnMapped(GtkWidget* widget, void* event, RootWindowController* self);
  static void OnTitlebarAllocated(GtkWidget* titlebar,
                                  void* allocation,
                                  RootWindowController* self);
  // Prints where the title-bar items are when that changed.
  void traceTitlebar();

  // The browser client, owned by the browsers that use it.
  SimpleHandler* handler_ = nullptr;
  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  // The title-bar view: the header bar with the items laid over its right end.
  GtkWidget* titlebar_ = nullptr;
  // The line under the title bar.
  GtkWidget* speview_ = nullptr;
  // Owned by their widgets, which the window holds.
  MyButton* fixButton_ = nullptr;
  MyButton* setButton_ = nullptr;
  MyButton* reloadButton_ = nullptr;
  MyButton* homeButton_ = nullptr;
  DownloadIndicator* gifview_ = nullptr;
  // Which changes of the window's size are resizes; the indicator's place depends on it.
  WindowResizes resizes_;
  std::string traced_;
  bool loaded_ = false;
  bool asking_to_close_ = false;
  std::unique_ptr<AssistantWindowController> awc_;
  std::unique_ptr<SettingsWindowController> swc_;
};
