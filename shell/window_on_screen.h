// Whether a top-level window is on screen as the display server tells it. GTK counts a
// window as mapped as soon as it has asked for that, before a window manager has framed
// and placed it; the server's map and unmap events tell when the window really is there
// and its frame is final.
#pragma once

typedef struct _GtkWindow GtkWindow;

// Starts following the window's map and unmap events. Called before the window is first
// shown; a window's own handlers of "map-event" connected later see the new state.
void FollowOnScreen(GtkWindow* window);

// Whether a followed window is on screen now; for a window that is not followed, GTK's
// mapped state.
bool IsOnScreen(GtkWindow* window);
