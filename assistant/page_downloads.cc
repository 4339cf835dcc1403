#include "assistant/page_downloads.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "assistant/file_util.h"
#include "assistant/qv_base64.h"
#include "assistant/response_log.h"
#include "assistant/script_literal.h"
#include "assistant/system_log.h"
#include "assistant/xdg_dirs.h"

namespace {

constexpr std::array<std::string_view, 5> kListedExtensions = {"xls", "txt", "zip", "png", "pkg"};
constexpr std::array<std::string_view, 4> kDownloadWords = {"download", "Download", "DownLoad",
                                                            "DOWNLOAD"};

struct Alerts {
  std::mutex lock;
  std::shared_ptr<ModalAlerts> alerts;
};
Alerts& TheAlerts() {
  static Alerts alerts;
  return alerts;
}

bool Listed(std::string_view extension) {
  for (std::string_view listed : kListedExtensions) {
    if (extension.size() == listed.size() &&
        g_ascii_strncasecmp(listed.data(), extension.data(), listed.size()) == 0)
      return true;
  }
  return false;
}

// The path of an absolute address, without query and fragment; the whole text when it
// does not parse.
std::string UrlPath(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri)
    return "";
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return path;
}

// Queues the completion alert to the main thread.
void QueueCompletionAlert() {
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer) -> gboolean {
        std::shared_ptr<ModalAlerts> alerts;
        {
          std::lock_guard<std::mutex> hold(TheAlerts().lock);
          alerts = TheAlerts().alerts;
        }
        if (alerts)
          alerts->RunModal({"信息", "下载完成", {"确定"}, true});
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void SaveAndNotify(std::string_view name, std::string_view data) {
  if (SaveDownload(name, data))
    QueueCompletionAlert();
}

std::string Lower(std::string text) {
  for (char& c : text)
    c = g_ascii_tolower(c);
  return text;
}

struct Response {
  std::map<std::string, std::string> headers;
  std::string body;
  bool ok = false;
};

// One request on the calling (worker) thread.
Response Fetch(const std::string& url, const std::string& method, const std::string* body) {
  Response response;
  // Only web addresses are fetched: a page of the client's own (a file address, which may
  // well contain a listed word such as "download" in its folder names) is not.
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!scheme || (g_ascii_strcasecmp(scheme, "http") && g_ascii_strcasecmp(scheme, "https")) ||
      !host || !*host) {
    if (uri)
      g_uri_unref(uri);
    return response;
  }
  SoupMessage* message = soup_message_new_from_uri(method.c_str(), uri);
  g_uri_unref(uri);
  if (!message)
    return response;
  SoupSession* session = soup_session_new();
  if (body) {
    GBytes* bytes = g_bytes_new(body->data(), body->size());
    soup_message_set_request_body_from_bytes(message, nullptr, bytes);
    g_bytes_unref(bytes);
  }
  GError* error = nullptr;
  GBytes* data = soup_session_send_and_read(session, message, nullptr, &error);
  if (data) {
    gsize size = 0;
    const char* bytes = static_cast<const char*>(g_bytes_get_data(data, &size));
    response.body.assign(bytes ? bytes : "", size);
    g_bytes_unref(data);
    response.ok = true;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
      response.headers[name] = value;
  } else {
    g_clear_error(&error);
  }
  g_object_unref(message);
  g_object_unref(session);
  return response;
}

}  // namespace

std::string PathExtension(std::string_view text) {
  while (!text.empty() && text.back() == '/')
    text.remove_suffix(1);
  const size_t slash = text.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
  const size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? "" : std::string(last.substr(dot + 1));
}

NavigationPlan PlanNavigation(const std::string& url) {
  NavigationPlan plan;
  if (url.find("blob:https") != std::string::npos) {
    plan.run_blob_reader = true;
    plan.allow = false;
    return plan;
  }
  if (Listed(PathExtension(url))) {
    plan.simple_download = true;
    plan.log_line = "internalURL is " + url;
    plan.allow = false;
    return plan;
  }
  const bool listed2 = Listed(PathExtension(UrlPath(url)));
  for (std::string_view word : kDownloadWords) {
    if (url.find(word) != std::string::npos) {
      plan.attachment_download = true;
      break;
    }
  }
  if (listed2) {
    plan.log_line = "externalURL is " + url;
    plan.allow = false;
  }
  return plan;
}

bool DecidePolicyForNavigationAction(const std::string& url,
                                     const std::string& method,
                                     const std::string& body,
                                     const std::function<void(const std::string&)>& run_script) {
  const NavigationPlan plan = PlanNavigation(url);
  if (plan.run_blob_reader && run_script)
    run_script(BlobReaderScript(url));
  if (plan.simple_download)
    simpledownload(url);
  if (plan.attachment_download)
    attachmentdownload(url, method.empty() ? "GET" : method, body);
  if (!plan.log_line.empty())
    AssistantLog("%s", plan.log_line.c_str());
  return plan.allow;
}

bool DecidePolicyForNavigationResponse(const std::string&,
                                       const std::map<std::string, std::string>&) {
  return true;
}

std::string BlobReaderScript(const std::string& blob_url) {
  return "(function () {\n"
         "  function createXHR() {\n"
         "    var makers = [function () { return new XMLHttpRequest(); },\n"
         "                  function () { return new ActiveXObject('Msxml2.XMLHTTP'); },\n"
         "                  function () { return new ActiveXObject('Msxml3.XMLHTTP'); },\n"
         "                  function () { return new ActiveXObject('Microsoft.XMLHTTP'); }];\n"
         "    for (var i = 0; i < makers.length; i++) {\n"
         "      try { return makers[i](); } catch (e) {}\n"
         "    }\n"
         "    return null;\n"
         "  }\n"
         "  var blobUrl = " +
         ScriptLiteral(blob_url, '\'') +
         ";\n"
         "  var xhr = createXHR();\n"
         "  if (!xhr) return;\n"
         "  xhr.onreadystatechange = function () {\n"
         "    if (xhr.readyState !== 4 || xhr.status !== 200) return;\n"
         "    var reader = new FileReader();\n"
         "    reader.onloadend = function () {\n"
         "      window.webkit.messageHandlers.ReadBlobFile.postMessage(reader.result);\n"
         "    };\n"
         "    reader.readAsDataURL(xhr.response);\n"
         "  };\n"
         // A synchronous request cannot take a blob response type, so the request is
         // asynchronous; everything else is as the page expects.
         "  xhr.open('GET', blobUrl, true);\n"
         "  xhr.responseType = 'blob';\n"
         "  xhr.setRequestHeader('Content-Type', 'application/json;charset=UTF-8');\n"
         "  xhr.setRequestHeader('Access-Control-Allow-Origin', '*');\n"
         "  xhr.send();\n"
         "})();";
}

std::string fileNameWithURL(const std::string& url) {
  const size_t slash = url.rfind('/');
  return slash == std::string::npos ? "" : url.substr(slash + 1);
}

std::optional<std::string> AttachmentFileName(std::string_view value) {
  if (value.empty())
    return std::nullopt;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string_view::npos)
      end = value.size();
    const std::string_view part = value.substr(start, end - start);
    const size_t key = part.find("filename=");
    if (key != std::string_view::npos) {
      // A quoted value is taken without its quotes.
      std::string_view value_text = part.substr(key + 9);
      while (!value_text.empty() && (value_text.back() == ' ' || value_text.back() == '\t'))
        value_text.remove_suffix(1);
      if (value_text.size() >= 2 && value_text.front() == '"' && value_text.back() == '"')
        value_text = value_text.substr(1, value_text.size() - 2);
      const std::string name = LastPathComponent(value_text);
      if (name.empty() || name == "." || name == "..")
        return std::nullopt;
      return name;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> SaveDownload(std::string_view suggested, std::string_view data) {
  const std::string name = LastPathComponent(suggested);
  if (name.empty() || name == "." || name == "..")
    return std::nullopt;
  const std::string folder = UserDownloadDir();
  g_mkdir_with_parents(folder.c_str(), 0755);
  const std::string path = folder + "/" + name;
  AssistantLog("%s", path.c_str());
  // A request that brought nothing never replaces a file that is there.
  if (data.empty() && FindFile(path))
    return std::nullopt;
  if (!WriteFileAtomically(path, data))
    return std::nullopt;
  return path;
}

void simpledownload(const std::string& url) {
  std::thread([url] {
    const Response response = Fetch(url, "GET", nullptr);
    if (!response.ok)
      return;  // nothing came: nothing to save, nothing to announce
    SaveAndNotify(fileNameWithURL(url), response.body);
  }).detach();
}

void attachmentdownload(const std::string& url,
                        const std::string& method,
                        const std::string& body) {
  AssistantLog("%s %s", method.c_str(), url.c_str());
  std::thread([url, method, body] {
    const Response response = Fetch(url, method, &body);
    if (response.ok)
      attachmentwritefile(response.headers, response.body);
  }).detach();
}

bool attachmentwritefile(const std::map<std::string, std::string>& headers, std::string_view data) {
  AssistantLog("dic:%s", HeaderFieldsText(headers).c_str());
  AssistantLog("data:%s", DataText(data).c_str());
  std::string disposition;
  for (const auto& [name, value] : headers) {
    if (Lower(name) == "content-disposition") {
      disposition = value;
      break;
    }
  }
  const auto name = AttachmentFileName(disposition);
  if (!name || !SaveDownload(*name, data))
    return false;
  QueueCompletionAlert();
  return true;
}

void simplewriteFIle(const std::string& data_url) {
  const size_t comma = data_url.rfind(',');
  const std::string payload = comma == std::string::npos ? data_url : data_url.substr(comma + 1);
  const std::string bytes = QvBase64::decode64(payload);
  const long long seconds = static_cast<long long>(std::time(nullptr));
  const bool xml = std::count(data_url.begin(), data_url.end(), ',') == 1 &&
                   data_url.find("data:text/xml;") != std::string::npos;
  const std::string extension = xml ? ".xls" : "";
  const std::string folder = UserDownloadDir();
  std::string name = std::to_string(seconds) + extension;
  // Two saves within one second: the later one takes the next free name.
  for (int n = 1; FindFile(folder + "/" + name) && n < 1000; ++n)
    name = std::to_string(seconds) + "-" + std::to_string(n) + extension;
  SaveAndNotify(name, bytes);
}

void SetPageDownloadAlerts(std::shared_ptr<ModalAlerts> alerts) {
  std::lock_guard<std::mutex> hold(TheAlerts().lock);
  TheAlerts().alerts = std::move(alerts);
}
