// The main window's title-bar button: borderless, showing the image of a base name, and
// the hover image ("<name>_m") while the pointer is over it in the active window.
#pragma once

#include <optional>
#include <string>
#include <utility>

typedef struct _GtkWidget GtkWidget;

class MyButton {
 public:
  // A new button. Its widget owns it: the object goes when the widget is destroyed.
  static MyButton* Create();

  MyButton(const MyButton&) = delete;
  MyButton& operator=(const MyButton&) = delete;

  GtkWidget* widget() const { return button_; }

  // Stores the base image name; the shown image does not change.
  void setImgName(std::string name) { imageName_ = std::move(name); }
  const std::optional<std::string>& imageName() const { return imageName_; }

  // Shows the image called `name`, or no image when there is none of that name.
  void setImage(const std::string& name);
  // The name of the image shown, or nothing while the button shows no image.
  const std::optional<std::string>& shownImage() const { return shown_; }

  // The pointer entered or left the button: the hover image or the normal one. Nothing
  // happens while the button's window is not the active window, and a button without a
  // base name shows no image.
  void mouseEntered();
  void mouseExited();

 private:
  MyButton();
  ~MyButton();

  void showNamed(const std::optional<std::string>& name);

  GtkWidget* button_ = nullptr;
  GtkWidget* image_ = nullptr;
  std::optional<std::string> imageName_;
  std::optional<std::string> shown_;
};
