#include "shell/simple_app.h"

#include "base/deployment_settings.h"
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
  // The pages' bridge answers only frames of the bank's origins (the start page's and the
  // deployment's further ones) and takes messages up to the deployment's size; the web
  // process reads both from these switches, and the engine in the web process the limit
  // of what a page's messages not yet handled here may hold.
  std::string origins = velmora::ReadSettingOr(velmora::setting::kStartUrl, "");
  if (auto more = velmora::ReadSetting(velmora::setting::kBridgeOrigins); more && !more->empty())
    origins += (origins.empty() ? "" : " ") + *more;
  command_line->AppendSwitchWithValue("bridge-origins", origins);
  if (auto limit = velmora::ReadSetting(velmora::setting::kBridgeMaxMessageBytes);
      limit && !limit->empty())
    command_line->AppendSwitchWithValue("bridge-max-message-bytes", *limit);
  if (auto pending = velmora::ReadSetting(velmora::setting::kBridgeMaxPendingBytes);
      pending && !pending->empty())
    command_line->AppendSwitchWithValue("max-pending-message-bytes", *pending);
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
