// The main window's controller. The window comes from the interface file
// "RootWindowController" and is loaded on first use; loading it creates the browser client
// and the bank browser on the start URL, inside the window's "content" container.
//
// Creating the controller stores it in g_rwc, through which the rest of the program
// reaches the main window.
#pragma once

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
};
