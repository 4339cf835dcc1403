// The engine's global settings for the browser process.
#pragma once

#include "include/cef_command_line.h"
#include "include/internal/cef_settings.h"

// Fills the settings the browser process starts with; chrome_runtime follows the
// "enable-chrome-runtime" switch of command_line. Fields not named keep their defaults.
void FillMainSettings(CefRefPtr<CefCommandLine> command_line, CefSettings& settings);
