// The title bar's hover button and download indicator, in real GTK windows: which image a
// button shows as the pointer enters and leaves it, that pressing it changes nothing in
// its look nor in the title bar around it, and the indicator's frames and timer.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/download_indicator.h"
#include "shell/my_button.h"

namespace {

namespace fs = std::filesystem;

void WriteImage(const fs::path& dir, const std::string& name) {
  std::ofstream(dir / (name + ".svg"))
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
         "<rect width=\"16\" height=\"16\" fill=\"#1f5fbf\"/></svg>";
}

// Runs the main loop until done() holds; the failure names what did not happen.
testing::AssertionResult RunUntil(const char* what, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return testing::AssertionFailure() << what << ": not seen within 20 s";
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return testing::AssertionSuccess();
}

// Runs the main loop until a timeout of its own, added now, has fired: every timer due
// before it has been dispatched by then, however slowly the machine runs.
void RunPast(unsigned milliseconds) {
  bool fired = false;
  g_timeout_add(
      milliseconds,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  while (!fired)
    g_main_context_iteration(nullptr, TRUE);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A Resources folder with the images a case names, and a window to put widgets in.
class TitleBarWidgetsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr))
      GTEST_SKIP() << "no display (run under xvfb-run)";
    char tmpl[] = "/tmp/velmora-titlebar-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "images");
    setenv("VELMORA_RESOURCES", dir_.c_str(), 1);
    for (const char* name : {"setting", "setting_m", "plain", "download0", "download2"})
      WriteImage(dir_ / "images", name);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    box_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    // Only the events the tests make reach the buttons: the window opens in the half of
    // the screen the real pointer is not in.
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &area);
    gtk_window_move(GTK_WINDOW(window_), x < area.width / 2 ? area.width - 200 : 0,
                    y < area.height / 2 ? area.height - 100 : 0);
  }
  void TearDown() override {
    if (window_)
      gtk_widget_destroy(window_);
    unsetenv("VELMORA_RESOURCES");
    if (!dir_.empty())
      fs::remove_all(dir_);
  }

  MyButton* AddButton(std::optional<std::string> base) {
    MyButton* button = MyButton::Create();
    if (base) {
      button->setImgName(*base);
      button->setImage(*base);
    }
    gtk_box_pack_start(GTK_BOX(box_), button->widget(), FALSE, FALSE, 0);
    return button;
  }

  // Shows the window and makes it the active one (as a click into it would).
  void Activate(bool active) {
    gtk_widget_show_all(window_);
    ASSERT_TRUE(RunUntil("the window on screen", [&] { return gtk_widget_get_mapped(window_); }));
    GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
    focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    focus->focus_change.in = active;
    gtk_widget_send_focus_change(window_, focus);
    gdk_event_free(focus);
    ASSERT_EQ(gtk_window_is_active(GTK_WINDOW(window_)), active);
  }

  // The pointer crossing into (or out of) the button, as the display reports it.
  static void Cross(MyButton* button, bool enter) {
    GdkEvent* event = gdk_event_new(enter ? GDK_ENTER_NOTIFY : GDK_LEAVE_NOTIFY);
    event->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(button->widget())));
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.detail = GDK_NOTIFY_ANCESTOR;
    gtk_widget_event(button->widget(), event);
    gdk_event_free(event);
  }

  fs::path dir_;
  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
};

TEST_F(TitleBarWidgetsTest, ButtonShowsTheHoverImageWhileThePointerIsOverIt) {
  using Shown = std::optional<std::string>;
  struct Case {
    std::optional<std::string> base;
    Shown before, inside, after;
  };
  const Case cases[] = {
      {"setting", "setting", "setting_m", "setting"},
      // No hover image: entering removes the image, leaving brings it back.
      {"plain", "plain", std::nullopt, "plain"},
      // No base name: never an image.
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      // A base name without any image.
      {"missing", std::nullopt, std::nullopt, std::nullopt},
  };
  std::vector<MyButton*> buttons;
  for (const Case& c : cases)
    buttons.push_back(AddButton(c.base));
  Activate(true);
  for (size_t i = 0; i < buttons.size(); ++i) {
    const Case& c = cases[i];
    const std::string what = c.base.value_or("(no name)");
    EXPECT_EQ(buttons[i]->shownImage(), c.before) << what;
    // Entering twice (as repeated tracking would report it) shows the same image.
    Cross(buttons[i], true);
    Cross(buttons[i], true);
    EXPECT_EQ(buttons[i]->shownImage(), c.inside) << what;
    Cross(buttons[i], false);
    EXPECT_EQ(buttons[i]->shownImage(), c.after) << what;
  }
}

TEST_F(TitleBarWidgetsTest, ButtonIgnoresThePointerWhileItsWindowIsNotActive) {
  MyButton* button = AddButton("setting");
  Activate(false);
  Cross(button, true);
  EXPECT_EQ(button->shownImage(), "setting");
  Activate(true);
  Cross(button, true);
  EXPECT_EQ(button->shownImage(), "setting_m");
  // The window loses the focus with the pointer on the button: the hover image stays.
  Activate(false);
  Cross(button, false);
  EXPECT_EQ(button->shownImage(), "setting_m");
}

// Runs the window's frame cycle once: the styles of changed states are computed in it.
bool OneFrame(GtkWidget* widget) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (!clock)
    return false;
  bool painted = false;
  const gulong handler = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!painted && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(clock, handler);
  return painted;
}

// The button's picture in the given state, drawn with the main window's style sheet.
std::vector<unsigned char> Picture(GtkWidget* button, GtkStateFlags state) {
  gtk_widget_set_state_flags(button, state, TRUE);
  EXPECT_TRUE(OneFrame(button)) << "the window drew no frame within 10 seconds";
  const int width = gtk_widget_get_allocated_width(button);
  const int height = gtk_widget_get_allocated_height(button);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // The window's white under the button.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  gtk_widget_draw(button, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> bytes(data, data + cairo_image_surface_get_stride(surface) * height);
  cairo_surface_destroy(surface);
  return bytes;
}

TEST_F(TitleBarWidgetsTest, ButtonLooksTheSameWhenPressed) {
  // The main window's look, without animations, so that a state's look is drawn at once.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  g_autoptr(GtkCssProvider) style = gtk_css_provider_new();
  ASSERT_TRUE(gtk_css_provider_load_from_path(style, VELMORA_MAIN_STYLE, nullptr));
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_),
                                            GTK_STYLE_PROVIDER(style),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(gtk_widget_get_style_context(window_), "velmora-main");
  MyButton* button = AddButton("setting");
  gtk_widget_set_size_request(button->widget(), 20, 30);
  Activate(true);
  Cross(button, true);
  ASSERT_EQ(button->shownImage(), "setting_m");

  const std::vector<unsigned char> hovered = Picture(button->widget(), GTK_STATE_FLAG_PRELIGHT);
  ASSERT_FALSE(hovered.empty());
  // The picture shows the image: it is not all white.
  EXPECT_NE(std::count(hovered.begin(), hovered.end(), 0xff), std::ssize(hovered));
  // Pressed (GTK marks a pressed button active), and pressed while the pointer is on it.
  for (GtkStateFlags pressed :
       {GTK_STATE_FLAG_ACTIVE,
        static_cast<GtkStateFlags>(GTK_STATE_FLAG_ACTIVE | GTK_STATE_FLAG_PRELIGHT)}) {
    const std::vector<unsigned char> picture = Picture(button->widget(), pressed);
    EXPECT_TRUE(picture == hovered) << "state flags " << pressed;
  }
  gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(window_),
                                               GTK_STYLE_PROVIDER(style));
}

// The title bar's pixels, drawn as the window draws them: the header bar and, over it, the
// button. Pixels in 32-bit native-endian ARGB, row after row.
std::vector<uint32_t> TitleBarPixels(GtkWidget* titlebar) {
  EXPECT_TRUE(OneFrame(titlebar)) << "the window drew no frame within 10 seconds";
  const int width = gtk_widget_get_allocated_width(titlebar);
  const int height = gtk_widget_get_allocated_height(titlebar);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(titlebar, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  std::vector<uint32_t> pixels;
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    pixels.insert(pixels.end(), row, row + width);
  }
  cairo_surface_destroy(surface);
  return pixels;
}

TEST_F(TitleBarWidgetsTest, ButtonPressedInTheTitleBarLeavesTheTitleBarAroundItsImage) {
  // The main window's look, its title bar a solid magenta, without animations.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  GdkScreen* screen = gtk_widget_get_screen(window_);
  g_autoptr(GtkCssProvider) style = gtk_css_provider_new();
  ASSERT_TRUE(gtk_css_provider_load_from_path(style, VELMORA_MAIN_STYLE, nullptr));
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(style),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_autoptr(GtkCssProvider) magenta = gtk_css_provider_new();
  ASSERT_TRUE(gtk_css_provider_load_from_data(
      magenta, "window.velmora-main headerbar.velmora-titlebar { background-color: #ff00ff; }", -1,
      nullptr));
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(magenta),
                                            GTK_STYLE_PROVIDER_PRIORITY_USER);
  gtk_style_context_add_class(gtk_widget_get_style_context(window_), "velmora-main");

  // The title bar as the main window builds it: a header bar, the button laid over its
  // right end.
  GtkWidget* titlebar = gtk_overlay_new();
  GtkWidget* headerbar = gtk_header_bar_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(headerbar), "velmora-titlebar");
  gtk_container_add(GTK_CONTAINER(titlebar), headerbar);
  MyButton* button = MyButton::Create();
  button->setImgName("setting");
  button->setImage("setting");
  gtk_widget_set_size_request(button->widget(), 20, -1);
  gtk_widget_set_halign(button->widget(), GTK_ALIGN_END);
  gtk_overlay_add_overlay(GTK_OVERLAY(titlebar), button->widget());
  gtk_window_set_titlebar(GTK_WINDOW(window_), titlebar);
  Activate(true);
  Cross(button, true);
  ASSERT_EQ(button->shownImage(), "setting_m");
  const std::vector<uint32_t> hovered = TitleBarPixels(titlebar);
  const int width = gtk_widget_get_allocated_width(titlebar);
  ASSERT_EQ(std::ssize(hovered), std::ssize(hovered) / width * width);
  // Above its image the button shows the title bar.
  ASSERT_EQ(hovered[width - 10], 0xffff00ffu) << std::hex << hovered[width - 10];

  // Pressed and held, as the pointer's button does it.
  const std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> owned_press(
      gdk_event_new(GDK_BUTTON_PRESS), gdk_event_free);
  GdkEvent* press = owned_press.get();
  press->button.window =
      GDK_WINDOW(g_object_ref(gtk_button_get_event_window(GTK_BUTTON(button->widget()))));
  press->button.button = 1;
  press->button.x = 10;
  press->button.y = 10;
  press->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(
      press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(press);
  ASSERT_TRUE(gtk_widget_get_state_flags(button->widget()) & GTK_STATE_FLAG_ACTIVE)
      << "the button did not take the press";
  const std::vector<uint32_t> pressed = TitleBarPixels(titlebar);
  ASSERT_EQ(pressed.size(), hovered.size());
  std::ptrdiff_t changed = 0;
  for (size_t i = 0; i < pressed.size(); ++i)
    changed += pressed[i] != hovered[i];
  EXPECT_EQ(changed, 0) << "pixels changed by the press; the one above the image is " << std::hex
                        << pressed[width - 10];

  const std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> release(gdk_event_copy(press),
                                                                     gdk_event_free);
  release->type = GDK_BUTTON_RELEASE;
  gtk_main_do_event(release.get());
  gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(magenta));
  gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(style));
}

TEST_F(TitleBarWidgetsTest, IndicatorCyclesItsFramesAndGoesOnAfterARestart) {
  DownloadIndicator* indicator = DownloadIndicator::Create();
  gtk_box_pack_start(GTK_BOX(box_), indicator->widget(), FALSE, FALSE, 0);
  // Stopping an idle indicator leaves it blank.
  indicator->stopdownloadgif();
  EXPECT_EQ(indicator->shownFrame(), -1);
  EXPECT_FALSE(indicator->animating());

  indicator->startdownloadgif();
  EXPECT_TRUE(indicator->animating());
  EXPECT_EQ(indicator->shownFrame(), -1);  // blank until the first tick
  for (int expected : {0, 1, 2, 0}) {
    indicator->handleTimer();
    EXPECT_EQ(indicator->shownFrame(), expected);
  }
  // "download1" is missing: its turn shows nothing, and the next frame follows.
  indicator->handleTimer();
  EXPECT_EQ(indicator->shownFrame(), 1);
  EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(indicator->widget())), GTK_IMAGE_EMPTY);
  indicator->stopdownloadgif();
  EXPECT_EQ(indicator->shownFrame(), -1);
  EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(indicator->widget())), GTK_IMAGE_EMPTY);
  // A new animation goes on after the last frame shown.
  indicator->startdownloadgif();
  indicator->handleTimer();
  EXPECT_EQ(indicator->shownFrame(), 2);
  EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(indicator->widget())), GTK_IMAGE_PIXBUF);
  indicator->stopdownloadgif();
}

TEST_F(TitleBarWidgetsTest, IndicatorRunsOneTimerHowEverOftenItIsStarted) {
  DownloadIndicator* indicator = DownloadIndicator::Create();
  gtk_box_pack_start(GTK_BOX(box_), indicator->widget(), FALSE, FALSE, 0);
  // The timer ticks every half second.
  indicator->startdownloadgif();
  EXPECT_TRUE(RunUntil("a frame of the animation", [&] { return indicator->shownFrame() != -1; }));
  // Started twice and stopped once: no timer is left to show a frame, even after the time
  // of two more ticks.
  indicator->startdownloadgif();
  indicator->startdownloadgif();
  indicator->stopdownloadgif();
  RunPast(DownloadIndicator::kIntervalMs * 2 + 200);
  EXPECT_EQ(indicator->shownFrame(), -1);
  EXPECT_FALSE(indicator->animating());
}

}  // namespace
