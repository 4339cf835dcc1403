/*
 * Reports the closing of the program to a configured server. PostcloseToUrl reads the settings,
 * wraps the JSON event in a form body, posts it with libsoup and logs the answer. The send is
 * synchronous, so the caller blocks until an answer or an error arrives. Failures are only logged:
 * the caller learns nothing of them and no retry follows.
 */
#include "assistant/close_report.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string_view>

#include "assistant/device_info.h"
#include "assistant/device_reports.h"
#include "assistant/system_log.h"
#include "base/deployment_settings.h"

namespace {

// The value of the form's third field, "plain".
constexpr std::string_view kPlain = "";

// unique_ptr skips its deleter for null, so the deleters here need no null check.
struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// The answer as the log shows it: the parsed JSON written compactly, "(null)" otherwise.
std::string AnswerText(std::string_view answer) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  if (answer.empty() ||
      !reader->parse(answer.data(), answer.data() + answer.size(), &value, nullptr))
    return "(null)";
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

}  // namespace

std::string CloseReportJson(const std::string& ip_list, const std::string& uuid) {
  return WriteReportJson({
      {"device", ip_list},
      {"event_data", ""},
      {"event_name", "close_app"},
      {"uuid", uuid},
  });
}

std::string CloseReportForm(const std::string& event_json, const std::string& token) {
  return "data=" + event_json + "&token=" + token + "&plain=" + std::string(kPlain);
}

void PostcloseToUrl() {
  const std::string base = velmora::ReadSettingOr(velmora::setting::kReportBase, "");
  const std::optional<std::string> token = velmora::ReadSetting(velmora::setting::kReportToken);
  if (base.empty() || !token || token->empty()) {
    AssistantLog("close report not sent: the report_base or report_token setting is missing");
    return;
  }
  // The parts are joined as they stand, so the setting must end with its own slash: "/v1/" gives
  // "/v1/behaviorlog2".
  const std::string address = base + "behaviorlog2";
  std::unique_ptr<SoupMessage, GObjectUnref> message(
      soup_message_new(SOUP_METHOD_POST, address.c_str()));
  if (!message) {
    AssistantLog("close report not sent: the report address does not parse");
    return;
  }
  const std::string body = CloseReportForm(CloseReportJson(GetOnlyIPList(), getuuid()), *token);
  {
    // g_bytes_new copies the body and the message takes its own reference, so this one can go at
    // the end of the block.
    std::unique_ptr<GBytes, BytesUnref> bytes(g_bytes_new(body.data(), body.size()));
    // No content type: the program sets no header of its own.
    soup_message_set_request_body_from_bytes(message.get(), nullptr, bytes.get());
  }
  std::unique_ptr<SoupSession, GObjectUnref> session(soup_session_new());
  GError* raw_error = nullptr;
  // An HTTP error status still yields a body and is logged like any answer; null means the
  // exchange itself failed.
  std::unique_ptr<GBytes, BytesUnref> answer(
      soup_session_send_and_read(session.get(), message.get(), nullptr, &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (!answer) {
    AssistantLog("close report failed: %s", error ? error->message : "no answer");
    return;
  }
  gsize size = 0;
  // Empty GBytes may return a null pointer; the view then has size 0 and is logged as "(null)".
  const auto* data = static_cast<const char*>(g_bytes_get_data(answer.get(), &size));
  AssistantLog("%s", AnswerText(std::string_view(data ? data : "", size)).c_str());
}
