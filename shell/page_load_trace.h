// Trace lines for the web views of a window: "<label>: page loaded <address>" on standard
// output each time one of them finishes loading, or "<label>: no page" when the window
// holds none. Timing tools read them to know when a window's page is ready.
#pragma once

typedef struct _GtkWidget GtkWidget;

void TracePageLoads(GtkWidget* window, const char* label);
