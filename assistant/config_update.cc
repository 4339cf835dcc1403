/*
 * Fetches the enciphered configuration and reports the outcome to the page as script calls.
 * UpdateXML passes the downloaded body through DecryptConfig and SaveConfigDocument; CheckItem
 * then builds its list from the stored file, not from the download, so an older document still
 * yields a list when the new one is refused. The page is held weakly and locked anew for each
 * send.
 */
#include "assistant/config_update.h"

#include <json/writer.h>

#include "assistant/config_decrypt.h"
#include "assistant/config_document.h"
#include "assistant/downloader.h"
#include "assistant/file_util.h"
#include "assistant/script_literal.h"
#include "base/deployment_settings.h"

namespace {

void SendNetState(const std::weak_ptr<ScriptSink>& page, const char* state) {
  if (auto sink = page.lock()) {
    Json::Value params(Json::objectValue);
    params["netState"] = state;
    setPage(*sink, 0, params);
  }
}

}  // namespace

std::string ConfigAddress() {
  return velmora::ReadSettingOr(velmora::setting::kServerBase, "") + "getXML4";
}

void UpdateXML(std::weak_ptr<ScriptSink> page) {
  Downloader::Create()->asynchronousDownload(
      ConfigAddress(), [page](const DownloadError&) { SendNetState(page, "0"); },
      [page](std::string_view body, const std::string& name) {
        // nullopt skips the store here and empty text is turned away inside SaveConfigDocument.
        // Both cases still go on to check_net("1"), which tells of the download alone.
        if (const auto document = DecryptConfig(body))
          SaveConfigDocument(*document, name);
        if (auto sink = page.lock())
          CheckItem(*sink);
        SendNetState(page, "1");
      });
}

std::string ComponentList() {
  const auto items = ReadStoredConfig().Root().Children("item");
  // Empty text, rather than "[]", is what makes CheckItem send nothing.
  if (items.empty())
    return "";
  Json::Value list(Json::arrayValue);
  for (const auto& item : items) {
    Json::Value entry(Json::objectValue);
    entry["id"] = item.Attribute("type");
    entry["name"] = item.Attribute("name");
    list.append(entry);
  }
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  return Json::writeString(compact, list);
}

void CheckItem(ScriptSink& page) {
  const std::string list = ComponentList();
  if (list.empty())
    return;
  page.Perform("AddCheckitem(\"" + EscapeForScriptLiteral(list) + "\")");
}

void setPage(ScriptSink& page, int page_number, const Json::Value& params) {
  if (page_number != 0)
    return;
  // The conditional yields a temporary value, which the const reference keeps alive to the end of
  // the function. A netState that is not a string is sent as empty text.
  const Json::Value& state = params.isObject() ? params["netState"] : Json::Value();
  const std::string text = state.isString() ? state.asString() : "";
  page.Perform("check_net(\"" + EscapeForScriptLiteral(text) + "\")");
}
