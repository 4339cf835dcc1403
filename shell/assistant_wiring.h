// How the assistant's views reach the rest of the program: the one set of services both
// child windows share, and the dispatcher's hooks into the main window.
#pragma once

#include <memory>

#include "assistant/assistant_services.h"
#include "assistant/script_dispatcher.h"

// The program's services, shared by every view that asks while one holds them.
std::shared_ptr<AssistantServices> SharedAssistantServices();

// set_zoom_level: the main window's SetZoomLevel; assistant_page: the assistant window's
// page. Both do nothing while there is no main window (g_rwc).
DispatcherHooks AssistantDispatcherHooks();

// Gives the self-update and the page downloads their parts of the main window: GTK alerts
// above the main window, the assistant window's hiding, the title bar's download indicator
// and scripts in the bank page. Called once the main window has loaded.
void InstallAssistantWindowHooks();
