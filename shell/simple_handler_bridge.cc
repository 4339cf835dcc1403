// The browser half of the pages' bridge. A page calls window.callc(command, parameter)
// or window.asyncallc(command, parameter, callback); the renderer sends that as a process
// message "callc" or "asyncallc" with two strings. Only "getdb" has an answer: a message
// named after the command, carrying the settings snapshot.
#include <string>

#include "include/cef_process_message.h"
#include "include/cef_values.h"
#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"

namespace {

// Opens url in an 800 x 580 popup, centred on the available screen.
std::string OpenWindowScript(const std::string& url) {
  static constexpr char kOpenWindow[] =
      "function openwindow(url, name, iw, ih){\n"
      "var url;\n"
      "var name;\n"
      "var itop = (window.screen.availHeight - 30 - ih)/2;\n"
      "var ileft = (window.screen.availWidth - 10 - iw)/2;\n"
      " window.open(url, name, 'height=' + ih + ',innerHeight=' + ih + ',width=' + iw + "
      "',innerWidth=' + iw + ',top=' + itop + ',left=' + ileft + ',titlebar=0,status=no,"
      "toolbar=no,menubar=no,location=no,resizable=no');\n"
      "}\n"
      "openwindow('";
  return kOpenWindow + url + "', '_blank', 800, 580);";
}

ViewController* AssistantViewController() {
  if (!g_rwc || !g_rwc->awc())
    return nullptr;
  return g_rwc->awc()->vc();
}

void RunCallCommand(const std::string& command, const std::string& parameter) {
  if (!g_rwc)
    return;
  if (command == "showassitant") {
    // "0" opens the check tab; anything else, the empty text included, the question tab.
    g_rwc->showChildWindow(parameter == "0" ? 1 : 4);
  } else if (command == "showsettings") {
    g_rwc->showChildWindow(2);
  } else if (command == "checkupdate") {
    if (ViewController* vc = AssistantViewController())
      vc->checkUpdateNow();
  }
}

// Answers "getdb" through the frame the request came through. True when sent.
bool SendSettingsSnapshot(CefRefPtr<CefFrame> frame) {
  ViewController* vc = AssistantViewController();
  if (!vc || !frame)
    return false;
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("getdb");
  const std::optional<std::string> snapshot = vc->getdbcef();
  if (!snapshot)
    return false;
  reply->GetArgumentList()->SetString(0, *snapshot);
  frame->SendProcessMessage(PID_RENDERER, reply);
  return true;
}

bool IsStringList(CefRefPtr<CefListValue> args, size_t size) {
  if (!args || args->GetSize() != size)
    return false;
  for (size_t i = 0; i < size; ++i) {
    if (args->GetType(i) != VTYPE_STRING)
      return false;
  }
  return true;
}

}  // namespace

bool SimpleHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser>,
                                             CefRefPtr<CefFrame> frame,
                                             CefProcessId,
                                             CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();

  if (name == "callc" || name == "asyncallc") {
    if (!IsStringList(args, 2))
      return false;
    const std::string command = args->GetString(0).ToString();
    if (name == "callc") {
      RunCallCommand(command, args->GetString(1).ToString());
      return false;
    }
    return command == "getdb" && SendSettingsSnapshot(frame);
  }

  if (name == "cmd_cache_res") {
    // Accepted and read; nothing uses the text.
    if (IsStringList(args, 1))
      args->GetString(0);
    return false;
  }
  if (name == "cmd_upload_log_files") {
    if (frame)
      frame->ExecuteJavaScript(OpenWindowScript("browser://local/upload.html"), "", 0);
    return false;
  }
  if (name == "cmd_popup_ads") {
    if (frame) {
      frame->ExecuteJavaScript(OpenWindowScript("browser://local/ad.html"), "", 0);
      frame->SendProcessMessage(PID_RENDERER, message);
    }
    return false;
  }
  return false;
}
