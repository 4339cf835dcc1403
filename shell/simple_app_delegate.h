// The application delegate: builds the user interface once the message loop runs, and
// answers the application's quit and reopen requests.
#pragma once

#include <memory>
#include <mutex>

typedef struct _GtkWindow GtkWindow;

// A counted reference to a window, let go when the holder goes.
struct GtkWindowUnref {
  void operator()(GtkWindow* window) const;
};
using GtkWindowRef = std::unique_ptr<GtkWindow, GtkWindowUnref>;

class RootWindowController;
class SimpleApplication;

class SimpleAppDelegate {
 public:
  SimpleAppDelegate();
  ~SimpleAppDelegate();
  SimpleAppDelegate(const SimpleAppDelegate&) = delete;
  SimpleAppDelegate& operator=(const SimpleAppDelegate&) = delete;

  // Loads "MainMenu", becomes the application's delegate, creates the main window's
  // controller and shows its window, which creates the browser client and the bank
  // browser.
  void createApplication();

  // A quit: closes every browser without force, unless closing is already under way or
  // there is no browser client yet. Asks nothing.
  void tryToTerminateApplication(SimpleApplication* application);

  // The program was started again: brings back a hidden main window. Always true.
  bool applicationShouldHandleReopen(SimpleApplication* application, bool has_visible_windows);

  RootWindowController* rwc() const { return rwc_.get(); }

  // A window the delegate holds a reference to for whoever sets it; no flow of the
  // program sets or reads it. Both accessors may be called from any thread: the getter
  // answers a reference of the caller's own, so a window replaced meanwhile stays valid
  // for the caller.
  GtkWindowRef window() const;
  void setWindow(GtkWindow* window);

 private:
  std::unique_ptr<RootWindowController> rwc_;
  mutable std::mutex window_lock_;
  GtkWindow* window_ = nullptr;
};
