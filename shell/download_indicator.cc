/*
 * Animates a GtkImage from a GLib timer that steps through preloaded frames. The widget and this
 * object live together: destroying the widget deletes the object, which then stops its timer and
 * releases the frames.
 */
#include "shell/download_indicator.h"

#include <gtk/gtk.h>

#include <string>

#include "shell/app_images.h"

// static
DownloadIndicator* DownloadIndicator::Create() {
  return new DownloadIndicator();
}

DownloadIndicator::DownloadIndicator() {
  for (int i = 0; i < kFrames; ++i)
    downloadpics_[i] = ImageNamed("download" + std::to_string(i));
  gifview_ = gtk_image_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(gifview_), "velmora-download-indicator");
  // The destroy callback is what deletes this object, so nobody else may.
  g_object_set_data_full(G_OBJECT(gifview_), "velmora-download-indicator", this,
                         [](gpointer self) { delete static_cast<DownloadIndicator*>(self); });
  gtk_widget_show(gifview_);
}

DownloadIndicator::~DownloadIndicator() {
  // The timer holds a bare pointer to this object and must not outlive it.
  if (giftimer_)
    g_source_remove(giftimer_);
  for (GdkPixbuf* frame : downloadpics_) {
    if (frame)
      g_object_unref(frame);
  }
}

void DownloadIndicator::startdownloadgif() {
  stopdownloadgif();
  // The first frame appears only after one full interval.
  giftimer_ = g_timeout_add(
      kIntervalMs,
      [](gpointer self) -> gboolean {
        static_cast<DownloadIndicator*>(self)->handleTimer();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void DownloadIndicator::stopdownloadgif() {
  if (giftimer_) {
    g_source_remove(giftimer_);
    giftimer_ = 0;
  }
  gtk_image_clear(GTK_IMAGE(gifview_));
  shown_ = -1;
}

void DownloadIndicator::handleTimer() {
  if (GdkPixbuf* frame = downloadpics_[m_index_])
    gtk_image_set_from_pixbuf(GTK_IMAGE(gifview_), frame);
  else
    gtk_image_clear(GTK_IMAGE(gifview_));
  // After frame 2, shown_ is 2 and m_index_ wraps from 3 to 0.
  shown_ = m_index_;
  if (++m_index_ >= kFrames)
    m_index_ = 0;
}
