// The helper's entry: load the engine, pick the application object, run the sub-process.
#pragma once

namespace client {

// Returns the process's exit status: 1 when the engine cannot be loaded, otherwise what
// CefExecuteProcess answers.
int RunMain(int argc, char** argv);

// The same inside a web process, where the engine attaches to the web extension
// (a WebKitWebExtension*) with its initialization data (a const GVariant*).
int RunMain(int argc, char** argv, void* web_extension, const void* web_extension_data);

}  // namespace client
