// The receiver of the assistant pages' script messages.
//
// A page posts to "JKEventHandler" or "JKEventHandler2" (an object body) or to
// "ReadBlobFile" (a data URL text). The dispatcher stores the settings page's values, sends
// the settings page its initial values, answers "getdb" and the commands whose work is
// its own, and routes every other command to AssistantServices. Answers leave as script
// callbacks to the sink of the page that asked, every inserted text escaped for the literal
// it stands in.
//
// It needs no toolkit: the web view hands it the handler name and the body as JSON text,
// and the few things that belong to the windows come in as hooks. Main thread only.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "assistant/assistant_services.h"
#include "assistant/script_sink.h"

// Set whenever an assistant view has loaded; read and cleared by "getdb". One flag for the
// whole program, main thread only.
extern bool m_bIsFirstOpen;

// The key type that "check_keyandsys" worked out last (0 FT, 1 WD, 2 HDZB, -1 none); -1
// before the first. Main thread only.
extern int keytype;

struct DispatcherHooks {
  // The main window's zoom, after a settings save that carried "scaleindex". The shell sets
  // it (RootWindowController::SetZoomLevel); unset, the zoom is left alone.
  std::function<void(int)> set_zoom_level;
  // Opens an address with the desktop's default handler; MyOpenUrl when unset.
  std::function<void(const std::string&)> open_url;
  // The assistant window's page, which receives the installers' progress whichever page
  // asked; the asking page when unset.
  std::function<std::weak_ptr<ScriptSink>()> assistant_page;
  // Where the dispatcher's log lines go; AssistantLog when unset.
  std::function<void(std::string_view)> log;
};

class ScriptDispatcher {
 public:
  // Bodies above these sizes (as JSON text) are refused unread.
  static constexpr size_t kMaxCommandBody = 1u << 20;
  static constexpr size_t kMaxBlobBody = 256u << 20;

  ScriptDispatcher(AssistantServices& services, DispatcherHooks hooks);

  // One message: `name` the handler the page posted to, `body_json` its body as JSON text.
  // Bodies that do not parse, or exceed the limits, are refused with a log line.
  void ReceiveJson(std::string_view name,
                   std::string_view body_json,
                   const std::shared_ptr<ScriptSink>& page);

  // The same for a body already parsed.
  void Receive(std::string_view name,
               const Json::Value& body,
               const std::shared_ptr<ScriptSink>& page);

 private:
  void SaveSettings(const Json::Value& body);
  void SendInitialValues(ScriptSink& page);
  void RunCommand(const std::string& method,
                  const Json::Value& body,
                  const std::shared_ptr<ScriptSink>& page);
  void Getdb(const Json::Value& body, ScriptSink& page);
  void Log(std::string_view line) const;
  std::weak_ptr<ScriptSink> AssistantPage(const std::shared_ptr<ScriptSink>& page) const;

  AssistantServices& services_;
  DispatcherHooks hooks_;
};
