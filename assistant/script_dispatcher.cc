/*
 * Carries out what web pages ask for by script message and answers by running script in the page.
 * ReceiveJson limits and parses a message, Receive picks the action by handler name, and
 * RunCommand then runs the command in "methodName", first from the table of settings rows, then
 * from a chain of names. Settings go to rows through ModifyType and other work goes to services_,
 * while the hooks, where set, take over logging, opening addresses and finding the assistant's
 * page.
 */
#include "assistant/script_dispatcher.h"

#include <array>
#include <optional>
#include <utility>

#include "assistant/assistant_log.h"
#include "assistant/config_document.h"
#include "assistant/config_update.h"
#include "assistant/message_body.h"
#include "assistant/my_open_url.h"
#include "assistant/script_literal.h"
#include "assistant/script_values.h"
#include "assistant/settings_snapshot.h"
#include "assistant/settings_store.h"
#include "base/deployment_settings.h"
#include "base/notification_center.h"

// Getdb reads this and then clears it, so setAutoCheckFix() is sent at most once each time the
// flag is set.
bool m_bIsFirstOpen = false;
// The last answer of GetKey that "check_keyandsys" saw. -1 stands both for "not asked yet" and for
// GetKey's own -1; "check_keytype" asks GetKey too but leaves this alone.
int keytype = -1;

namespace {

// A removal that never reports "nothing removed" stops here instead of looping for ever.
constexpr int kMaxLoginItemRemovals = 1000;

// A settings row that a "changedb_N" command writes.
struct RowCommand {
  std::string_view method;
  const char* row;
  enum Kind { kIntegerParam, kTextParam, kFixed } kind;
  // The text to store for kFixed rows; null for the other kinds, which take the value from the
  // message's "params".
  const char* fixed;
};

// Several commands may write one row: "changedb_7", "changedb_8" and "changedb_9" set keytype to
// "0", "1" and "2". The array size is spelled out, so a new row must raise it as well.
constexpr std::array<RowCommand, 12> kRowCommands = {{
    {"changedb_0", "autostart", RowCommand::kIntegerParam, nullptr},
    {"changedb_1", "startcheck", RowCommand::kTextParam, nullptr},
    {"changedb_2", "close", RowCommand::kIntegerParam, nullptr},
    {"changedb_3", "update", RowCommand::kIntegerParam, nullptr},
    {"changedb_4", "onestart", RowCommand::kTextParam, nullptr},
    {"changedb_5", "usertype", RowCommand::kFixed, "1"},
    {"changedb_6", "usertype", RowCommand::kFixed, "0"},
    {"changedb_7", "keytype", RowCommand::kFixed, "0"},
    {"changedb_8", "keytype", RowCommand::kFixed, "1"},
    {"changedb_9", "keytype", RowCommand::kFixed, "2"},
    {"changedb_10", "cycle", RowCommand::kIntegerParam, nullptr},
    {"update_time", "update_time", RowCommand::kTextParam, nullptr},
}};

std::string Quoted(std::string_view text) {
  return ScriptLiteral(text, '"');
}

// The object test comes first because JsonCpp's find fails an assertion on texts, numbers and
// arrays. A null result means the key is absent, while a key holding JSON null gives a valid
// pointer. The pointer leads into body and must not outlive it.
const Json::Value* Member(const Json::Value& body, const char* key) {
  if (!body.isObject())
    return nullptr;
  return body.find(key, key + std::char_traits<char>::length(key));
}

}  // namespace

ScriptDispatcher::ScriptDispatcher(AssistantServices& services, DispatcherHooks hooks)
    : services_(services), hooks_(std::move(hooks)) {}

void ScriptDispatcher::Log(std::string_view line) const {
  if (hooks_.log)
    hooks_.log(line);
  else
    AssistantLog(line);
}

std::weak_ptr<ScriptSink> ScriptDispatcher::AssistantPage(
    const std::shared_ptr<ScriptSink>& page) const {
  // The hook's page may have closed since, so an expired one falls back to the page that sent the
  // message. The weak result keeps neither of them alive.
  if (hooks_.assistant_page) {
    if (auto assistant = hooks_.assistant_page(); !assistant.expired())
      return assistant;
  }
  return page;
}

void ScriptDispatcher::ReceiveJson(std::string_view name,
                                   std::string_view body_json,
                                   const std::shared_ptr<ScriptSink>& page) {
  // The size is checked before parsing, so an oversized body costs no parse. File contents arrive
  // through "ReadBlobFile", which therefore has a limit of its own.
  const size_t limit = name == "ReadBlobFile" ? kMaxBlobBody : kMaxCommandBody;
  if (body_json.size() > limit) {
    Log("script message \"" + std::string(name.substr(0, 40)) + "\" refused: body of " +
        std::to_string(body_json.size()) + " bytes is too large");
    return;
  }
  // Unpaired surrogates of the page's strings become U+FFFD, so such a message still counts.
  const std::optional<Json::Value> body = ParseMessageBody(body_json);
  if (!body) {
    Log("script message \"" + std::string(name.substr(0, 40)) + "\" refused: unreadable body");
    return;
  }
  Receive(name, *body, page);
}

void ScriptDispatcher::Receive(std::string_view name,
                               const Json::Value& body,
                               const std::shared_ptr<ScriptSink>& page) {
  if (!page)
    return;
  // The first two handlers go on to the "methodName" step below, so one message can save settings
  // and also run a command. "JKEventHandler2" gets its initial values whatever the body is, even
  // when it is not an object. "ReadBlobFile" ends here, since its body is a text and not an
  // object.
  if (name == "JKEventHandler") {
    if (const auto type = TextMember(body, "type"); type && *type == "saveSet")
      SaveSettings(body);
  } else if (name == "JKEventHandler2") {
    SendInitialValues(*page);
  } else if (name == "ReadBlobFile") {
    if (body.isString())
      services_.simplewriteFIle(body.asString());
    else
      Log("script message \"ReadBlobFile\" refused: the body is not a text");
    return;
  } else {
    Log("script message to an unknown handler ignored");
    return;
  }
  if (!body.isObject())
    return;
  const Json::Value* method = Member(body, "methodName");
  if (!method)
    return;
  if (!method->isString()) {
    Log("script message ignored: \"methodName\" is not a text");
    return;
  }
  RunCommand(method->asString(), body, page);
}

void ScriptDispatcher::SaveSettings(const Json::Value& body) {
  // Each key that is present and of a usable kind is stored; anything else is skipped.
  const auto text_of = [&](const char* key) -> std::optional<std::string> {
    const Json::Value* value = Member(body, key);
    if (!value)
      return std::nullopt;
    auto text = TextForm(*value);
    if (!text)
      Log(std::string("settings save: \"") + key + "\" skipped, not a boolean, number or text");
    return text;
  };
  // The page's key names differ from the row names: "autoupdata" goes to update, "updataTime" to
  // cycle and "zuixiaohua" to close. The keys are handled one by one, so a skipped key does not
  // undo or stop the others.
  if (const auto v = text_of("autoupdata"))
    ModifyType("update", *v);
  if (const auto v = text_of("updataTime"))
    ModifyType("cycle", *v);
  if (const Json::Value* value = Member(body, "autostart")) {
    const auto truth = Truth(*value);
    const auto text = TextForm(*value);
    // Both forms must exist before the login items are touched; otherwise they could change while
    // the autostart row keeps its old value.
    if (truth && text) {
      if (*truth) {
        services_.AutoStart();
      } else {
        int removals = 0;
        // The call is repeated until it reports nothing removed, so that several login items all
        // go. The loop ends at the 1000th reported removal, and the row is still written after
        // that.
        while (services_.innerdeleteautostart()) {
          if (++removals >= kMaxLoginItemRemovals) {
            Log("settings save: login items kept reporting removals; stopped");
            break;
          }
        }
      }
      ModifyType("autostart", *text);
    } else {
      Log("settings save: \"autostart\" skipped, not a boolean, number or text");
    }
  }
  if (const auto v = text_of("zuixiaohua"))
    ModifyType("close", *v);
  if (const Json::Value* value = Member(body, "scaleindex")) {
    const auto text = TextForm(*value);
    const auto index = IntegerOf(*value);
    // The text goes into the row and the number to the zoom hook, so a value lacking either form
    // changes neither.
    if (text && index) {
      ModifyType("scaleindex", *text);
      if (hooks_.set_zoom_level)
        hooks_.set_zoom_level(*index);
    } else {
      Log("settings save: \"scaleindex\" skipped, not a boolean, number or text");
    }
  }
  // Posted even when keys were skipped or none came, so observers hear of every save message.
  NotificationCenter::defaultCenter().postNotificationName("closesettings");
}

void ScriptDispatcher::SendInitialValues(ScriptSink& page) {
  AppSet set;
  GetAllSet(set);
  // The page tells the values apart by position alone, so this order must match its initCallBack.
  // With update 1, cycle 7, autostart 0, close 1 and scaleindex 2 it runs initCallBack(1,7,0,1,2);
  page.Perform("initCallBack(" + std::to_string(set.update) + "," + std::to_string(set.cycle) +
               "," + std::to_string(set.autostart) + "," + std::to_string(set.close) + "," +
               std::to_string(set.scaleindex) + ");");
}

void ScriptDispatcher::Getdb(const Json::Value& body, ScriptSink& page) {
  const auto params = TextMember(body, "params");
  if (!params) {
    Log("command \"getdb\" ignored: \"params\" missing or not a text");
    return;
  }
  const bool has_data = GetXml();
  if (has_data && m_bIsFirstOpen)
    page.Perform("setAutoCheckFix();");
  page.Perform(std::string("check_xml(") + (has_data ? "1" : "0") + ")");
  // Cleared even when there was no data, so data that turns up by a later "getdb" does not bring
  // setAutoCheckFix() any more. A message without "params" has returned earlier and leaves the
  // flag as it was.
  m_bIsFirstOpen = false;
  // getdbcef's text goes in without Quoted, so it has to be a script expression by itself. Any
  // other "params" gets just the check_xml answer.
  if (*params == "1")
    page.Perform("GetDbInfo(" + getdbcef() + ")");
  else if (*params == "0")
    page.Perform("GetDbInfo1(" + getdbcef() + ")");
}

void ScriptDispatcher::RunCommand(const std::string& method,
                                  const Json::Value& body,
                                  const std::shared_ptr<ScriptSink>& page) {
  // A command that needs a text key and lacks it does nothing but log.
  const auto need = [&](const char* key) -> std::optional<std::string> {
    auto text = TextMember(body, key);
    if (!text)
      Log("command \"" + method + "\" ignored: \"" + key + "\" missing or not a text");
    return text;
  };

  // A name found here returns even when its "params" is missing, so the chain below is not reached
  // for it and a branch there with the same name would not run.
  for (const RowCommand& row : kRowCommands) {
    if (method != row.method)
      continue;
    if (row.kind == RowCommand::kFixed) {
      ModifyType(row.row, row.fixed);
    } else if (const auto params = need("params")) {
      ModifyType(row.row, row.kind == RowCommand::kIntegerParam
                              ? std::to_string(LeadingInteger(*params))
                              : *params);
    }
    return;
  }

  if (method == "getmacos") {
    page->Perform("check_macos(" + Quoted(services_.GetMacos()) + ")");
  } else if (method == "getdata" || method == "check_updata") {
    // Accepted; nothing to do.
  } else if (method == "change_software") {
    const auto params = need("params");
    // "val" is looked up only once "params" is there, so a message lacking both logs one line and
    // not two.
    const auto val = params ? need("val") : std::nullopt;
    if (params && val)
      services_.ChangeSoftware(*params, *val, AssistantPage(page));
  } else if (method == "check_Software_Page") {
    if (const auto params = need("params"))
      services_.CheckSoftwarePage(*params, *page);
  } else if (method == "check_updata_self") {
    services_.CheckUpdateSelf();
  } else if (method == "fix_sys" || method == "fix_sys_single") {
    if (const auto params = need("params")) {
      // A missing "type" counts as "0" without a log line, unlike the keys that go through need.
      const std::string type = TextMember(body, "type").value_or("0");
      services_.FixSys(*params, type, method == "fix_sys_single", page, AssistantPage(page));
    }
  } else if (method == "GetUserAgent") {
    page->Perform("check_useragent(" + Quoted(services_.GetUserAgent()) + ")");
  } else if (method == "GetXml") {
    UpdateXML(page);
  } else if (method == "deviceinfo") {
    const auto params = need("params");
    if (!params)
      return;
    // Building the reports marks today's start as reported ("laststart"), so nothing is
    // built when there is nowhere to send them.
    const std::string base = velmora::ReadSettingOr(velmora::setting::kReportBase, "");
    if (base.empty()) {
      Log("command \"deviceinfo\": no report base address is set; reports not sent");
      return;
    }
    const DeviceReports reports = services_.BuildDeviceReports(*params);
    // The address is escaped without quotes because the endpoint name is joined to it inside one
    // literal: base B gives "Bmaccollect". No separator is added, so the setting has to end with
    // its own.
    const std::string base_text = EscapeForScriptLiteral(base, '"');
    for (const auto& [text, endpoint] : {std::pair{&reports.maccollect, "maccollect"},
                                         std::pair{&reports.deviceinfo, "deviceinfo"},
                                         std::pair{&reports.behaviorlog2, "behaviorlog2"}}) {
      page->Perform("sendserver(" + ScriptLiteral(*text, '\'') + ",\"" + base_text + endpoint +
                    "\")");
    }
  } else if (method == "getdb") {
    Getdb(body, *page);
  } else if (method == "setautostart") {
    services_.AutoStart();
  } else if (method == "deleteautostart") {
    // Same limit as in SaveSettings, but this command removes login items without writing the
    // autostart row.
    int removals = 0;
    while (services_.innerdeleteautostart()) {
      if (++removals >= kMaxLoginItemRemovals) {
        Log("command \"deleteautostart\": login items kept reporting removals; stopped");
        break;
      }
    }
  } else if (method == "check_keytype") {
    page->Perform("set_key(\"" + std::to_string(services_.GetKey()) + "\")");
  } else if (method == "js_open_url") {
    if (const auto params = need("params"); params && !params->empty()) {
      if (hooks_.open_url)
        hooks_.open_url(*params);
      else
        MyOpenUrl(*params);
    }
  } else if (method == "open_url") {
    const auto params = need("params");
    if (!params)
      return;
    const int index = LeadingInteger(*params);
    // Checked before the cast below, which would turn a negative index into a huge one.
    if (index < 0 || index >= load_url::kCount)
      return;
    const auto& address = m_url.fields[static_cast<size_t>(index)];
    if (!address || address->empty())
      return;
    if (hooks_.open_url)
      hooks_.open_url(*address);
    else
      MyOpenUrl(*address);
  } else if (method == "lisener_key") {
    services_.ListenKey(page);
  } else if (method == "check_keyandsys") {
    const int type = services_.GetKey();
    keytype = type;
    // -1 ends the matter with one answer. For other types the page hears set_key first, and
    // CheckKeyAndSys may then send its own results.
    if (type == -1) {
      page->Perform("set_keyandsys(\"-1\")");
    } else {
      page->Perform("set_key(\"" + std::to_string(type) + "\")");
      services_.CheckKeyAndSys(type, *page);
    }
  } else if (method == "change_pin" || method == "change_token_name") {
    // Three outcomes: true answers "0", false answers "-1", and no value sends nothing to the
    // page. Renaming the token answers through change_pin_end as well, so the page cannot tell the
    // two commands apart by the reply.
    std::optional<bool> done;
    if (method == "change_pin") {
      const auto oldpin = need("oldpin");
      const auto newpin = oldpin ? need("newpin") : std::nullopt;
      if (!oldpin || !newpin)
        return;
      done = services_.ChangePIN(*oldpin, *newpin);
    } else {
      const auto newname = need("newname");
      if (!newname)
        return;
      done = services_.SetTokenName(*newname);
    }
    if (done)
      page->Perform(std::string("change_pin_end(\"") + (*done ? "0" : "-1") + "\")");
  } else if (method == "getkeyinfo") {
    const auto params = need("params");
    if (!params)
      return;
    // The page gets its own "params" text back, not the number read from it, so it can match the
    // answer to its request. Without a result nothing is sent.
    if (const auto result = services_.GetKeyInfo(LeadingInteger(*params)))
      page->Perform("set_keyinfo(" + Quoted(*params) + "," + Quoted(*result) + ")");
  } else if (method == "check_sys") {
    if (const auto params = need("params"))
      services_.CheckSys(*params, *page);
  } else {
    Log("unknown command ignored");
  }
}
