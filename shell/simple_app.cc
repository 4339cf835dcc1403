#include "shell/simple_app.h"

#include "include/wrapper/cef_helpers.h"
#include "shell/simple_handler.h"

void SimpleApp::OnBeforeCommandLineProcessing(const CefString&,
                                              CefRefPtr<CefCommandLine> command_line) {
  command_line->AppendSwitch("use-mock-keychain");
  command_line->AppendSwitch("allow-running-insecure-content");
  command_line->AppendSwitch("enable-media-stream");
  command_line->AppendSwitchWithValue("persist-session-cookies", "0");
  command_line->AppendSwitchWithValue("proxy-bypass-list", "localhost,127.0.0.1,::1");
}

void SimpleApp::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {
  // The sub-processes get their own list: "--enable-npapi" is handed over with its
  // dashes, there is no "persist-session-cookies", and the bypass list has no "::1".
  command_line->AppendSwitch("use-mock-keychain");
  command_line->AppendSwitch("--enable-npapi");
  command_line->AppendSwitch("allow-running-insecure-content");
  command_line->AppendSwitch("enable-media-stream");
  command_line->AppendSwitchWithValue("proxy-bypass-list", "localhost,127.0.0.1");
}

void SimpleApp::OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) {
  // The client's own pages ("browser://local/..."), answered by the resource manager.
  registrar->AddCustomScheme("browser", CEF_SCHEME_OPTION_NONE);
}

void SimpleApp::OnContextInitialized() {
  CEF_REQUIRE_UI_THREAD();
}

CefRefPtr<CefClient> SimpleApp::GetDefaultClient() {
  return SimpleHandler::GetInstance();
}
