// The program's shared application object, over a GtkApplication.
//
// It turns the desktop's requests into requests to the application delegate: a quit
// (the "MainMenu" Quit item, Ctrl+Q, the app.quit action from the session) becomes
// tryToTerminateApplication, which closes the browsers and never ends the process by
// itself; a second start of the program reaches the running one as a reopen, which shows
// a hidden main window again.
#pragma once

typedef struct _GtkApplication GtkApplication;
typedef struct _GMenuModel GMenuModel;

class SimpleAppDelegate;

class SimpleApplication {
 public:
  SimpleApplication(const SimpleApplication&) = delete;
  SimpleApplication& operator=(const SimpleApplication&) = delete;

  // The shared application, created on first use.
  static SimpleApplication* sharedApplication();

  GtkApplication* gtk_application() const { return app_; }

  // Registers the program with the desktop session. Answers false when the program is
  // already running under the same application id; that instance has then been asked to
  // reopen, and this start has nothing more to do.
  bool RegisterAsPrimary();

  void setDelegate(SimpleAppDelegate* delegate) { delegate_ = delegate; }
  SimpleAppDelegate* delegate() const { return delegate_; }

  // The menu bar; every item's "accel" attribute becomes an application-wide shortcut.
  void setMainMenu(GMenuModel* menu);

  // A quit request: handed to the delegate. The process ends only when the last browser
  // has closed.
  void terminate();

  // A reopen request (the program was started again).
  void reopen();

 private:
  SimpleApplication();
  ~SimpleApplication() = default;

  GtkApplication* app_ = nullptr;
  SimpleAppDelegate* delegate_ = nullptr;
};
