/*
 * Puts a GtkImage inside a GtkButton and swaps the picture as the pointer crosses it. The enter
 * and leave signals reach mouseEntered and mouseExited, which choose a name and hand it to
 * showNamed, where both the picture and the record of what is shown change together.
 */
#include "shell/my_button.h"

#include <gtk/gtk.h>

#include "shell/app_images.h"

namespace {

bool InActiveWindow(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  return GTK_IS_WINDOW(toplevel) && gtk_window_is_active(GTK_WINDOW(toplevel));
}

gboolean OnEnter(GtkWidget*, GdkEvent*, MyButton* button) {
  button->mouseEntered();
  // FALSE lets the button's own handling of the event run as well.
  return FALSE;
}

gboolean OnLeave(GtkWidget*, GdkEvent*, MyButton* button) {
  button->mouseExited();
  return FALSE;
}

}  // namespace

// static
MyButton* MyButton::Create() {
  return new MyButton();
}

MyButton::MyButton() {
  button_ = gtk_button_new();
  image_ = gtk_image_new();
  gtk_container_add(GTK_CONTAINER(button_), image_);
  gtk_button_set_relief(GTK_BUTTON(button_), GTK_RELIEF_NONE);
  gtk_widget_set_focus_on_click(button_, FALSE);
  gtk_widget_set_can_focus(button_, FALSE);
  gtk_style_context_add_class(gtk_widget_get_style_context(button_), "velmora-titlebar-button");
  gtk_widget_add_events(button_, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(button_, "enter-notify-event", G_CALLBACK(OnEnter), this);
  g_signal_connect(button_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  // The widget's data deletes this object when the widget is finalized, so the raw pointer given
  // to the handlers above stays valid for them.
  g_object_set_data_full(G_OBJECT(button_), "velmora-my-button", this,
                         [](gpointer self) { delete static_cast<MyButton*>(self); });
  gtk_widget_show_all(button_);
}

MyButton::~MyButton() = default;

void MyButton::setImage(const std::string& name) {
  showNamed(name);
}

void MyButton::showNamed(const std::optional<std::string>& name) {
  GdkPixbuf* image = name ? ImageNamed(*name) : nullptr;
  if (!image) {
    gtk_image_clear(GTK_IMAGE(image_));
    shown_.reset();
    return;
  }
  gtk_image_set_from_pixbuf(GTK_IMAGE(image_), image);
  // The image widget keeps its own reference; the one obtained here is dropped.
  g_object_unref(image);
  shown_ = name;
}

void MyButton::mouseEntered() {
  if (!InActiveWindow(button_))
    return;
  // Base name "home" gives "home_m"; when that image is missing the button goes blank and does not
  // keep the base image.
  showNamed(imageName_ ? std::optional<std::string>(*imageName_ + "_m") : std::nullopt);
}

void MyButton::mouseExited() {
  if (!InActiveWindow(button_))
    return;
  showNamed(imageName_);
}
