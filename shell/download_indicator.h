// The title bar's download indicator: blank while idle; while a download runs, its three
// frames ("download0", "download1", "download2") follow one another every half second.
#pragma once

#include <array>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkPixbuf GdkPixbuf;

class DownloadIndicator {
 public:
  static constexpr int kFrames = 3;
  static constexpr unsigned kIntervalMs = 500;

  // A new indicator. Its widget owns it: the object goes when the widget is destroyed.
  static DownloadIndicator* Create();

  DownloadIndicator(const DownloadIndicator&) = delete;
  DownloadIndicator& operator=(const DownloadIndicator&) = delete;

  GtkWidget* widget() const { return gifview_; }

  // Starts a fresh animation: any running one stops first, so one timer runs at most.
  // The frames go on from the one after the last frame shown.
  void startdownloadgif();
  // Stops the animation, if any, and blanks the indicator.
  void stopdownloadgif();

  bool animating() const { return giftimer_ != 0; }
  // The frame shown, or -1 while the indicator is blank.
  int shownFrame() const { return shown_; }

  // One tick of the animation: shows the next frame.
  void handleTimer();

 private:
  DownloadIndicator();
  ~DownloadIndicator();

  GtkWidget* gifview_ = nullptr;
  unsigned giftimer_ = 0;
  // Frames that cannot be read stay null and show as blank.
  std::array<GdkPixbuf*, kFrames> downloadpics_{};
  int m_index_ = 0;
  int shown_ = -1;
};
