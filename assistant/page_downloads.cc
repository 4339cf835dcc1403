/*
 * Decides whether a page's navigation may go on, and saves what pages download. The decision is
 * first drawn up as a plan from the address text alone and then carried out, either by a script
 * run in the page or by a detached worker thread that makes the request itself with libsoup.
 * Streamed bodies and bytes handed over directly meet in PlaceDownload, which gives a staged file
 * its final name. On the page-driven routes the outcome goes to Announce, which queues a notice
 * for the main context. The alert object is state shared between threads under a mutex; a notice
 * that runs while none is set is dropped.
 */
#include "assistant/page_downloads.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "assistant/downloader.h"
#include "assistant/file_util.h"
#include "assistant/qv_base64.h"
#include "assistant/response_log.h"
#include "assistant/script_literal.h"
#include "assistant/staged_file.h"
#include "assistant/system_log.h"
#include "base/xdg_dirs.h"

namespace {

constexpr std::array<std::string_view, 5> kListedExtensions = {"xls", "txt", "zip", "png", "pkg"};
constexpr const char* kFailedText = "下载失败";
// Searched case-sensitively and anywhere in the address, host and query included; a spelling such
// as "downLoad" matches none of them.
constexpr std::array<std::string_view, 4> kDownloadWords = {"download", "Download", "DownLoad",
                                                            "DOWNLOAD"};

// The lock guards the pointer, not calls on the object it points to.
struct Alerts {
  std::mutex lock;
  std::shared_ptr<ModalAlerts> alerts;
};
Alerts& TheAlerts() {
  static Alerts alerts;
  return alerts;
}

// Comparing the sizes first makes this a match of the whole extension, so "XLS" is listed but
// "xlsx" is not. It also keeps the bounded comparison inside the view, which need not end in a
// null character.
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
  // The path text belongs to the GUri, so it is copied before the reference is dropped.
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return path;
}

// Queues an alert to the main thread: the completion notice, or the notice that a
// download could not be saved.
void QueueAlert(bool completed) {
  // Worker threads may call this: the idle source is attached to the default main context, so its
  // callback runs on the thread that iterates that context. The outcome travels in the data
  // pointer itself (1 for completed, null for failed), which leaves nothing to allocate or free.
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        // The pointer is copied under the lock and the lock is released before the dialog runs.
        // Holding it during RunModal would block SetPageDownloadAlerts for as long as the dialog
        // is open; the copy keeps the object alive if it is replaced meanwhile.
        std::shared_ptr<ModalAlerts> alerts;
        {
          std::lock_guard<std::mutex> hold(TheAlerts().lock);
          alerts = TheAlerts().alerts;
        }
        if (alerts)
          alerts->RunModal({"信息", data ? "下载完成" : kFailedText, {"确定"}, true});
        // One notice for each source: returning anything else would show the alert again on the
        // next idle turn.
        return G_SOURCE_REMOVE;
      },
      completed ? GINT_TO_POINTER(1) : nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

// What became of a download: saved, nothing to save (no alert), or failed (a failure
// notice).
enum class Saving { kSaved, kNothing, kFailed };

void Announce(Saving outcome) {
  if (outcome != Saving::kNothing)
    QueueAlert(outcome == Saving::kSaved);
}

// The download folder, made when missing; "" when it cannot be.
std::string ReadyDownloadFolder() {
  const std::string folder = UserDownloadDir();
  // A folder that already exists counts as success; the mode applies only to directories made
  // here, less the umask.
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    AssistantLog("cannot make the download folder %s: %s", folder.c_str(), g_strerror(errno));
    return "";
  }
  return folder;
}

// Puts a body that arrived whole in place under a server's suggested name.
Saving PlaceDownload(StagedFile& file, std::string_view suggested) {
  const auto name = ServerFileName(suggested);
  if (!name)
    return Saving::kNothing;
  const std::string path = file.folder() + "/" + *name;
  // Logged before the outcome is known, so this path in the log does not prove that the file was
  // saved.
  AssistantLog("%s", path.c_str());
  // A request that brought nothing never replaces a file that is there.
  if (file.size() == 0 && FindFile(path))
    return Saving::kNothing;
  // Order matters: the data is synced before the name is taken, and a failed Sync skips
  // PutInPlace, so a file already under that name is not replaced by data that may not have
  // reached the disk.
  if (!file.Sync() || !file.PutInPlace(*name)) {
    AssistantLog("cannot save %s: %s", path.c_str(), g_strerror(file.error()));
    return Saving::kFailed;
  }
  return Saving::kSaved;
}

// The name is tested before anything touches the disk, so an unusable one yields kNothing without
// making the folder or a staged file.
Saving SaveBytes(std::string_view suggested, std::string_view data) {
  if (!ServerFileName(suggested))
    return Saving::kNothing;
  const std::string folder = ReadyDownloadFolder();
  // Stays 0 when the folder could not be made, since Create is then not called; the log line below
  // falls back to EIO, while ReadyDownloadFolder has already logged the real reason.
  int error = 0;
  auto file = folder.empty() ? nullptr : StagedFile::Create(folder, 0644, &error);
  if (!file) {
    AssistantLog("cannot save into %s: %s", folder.c_str(), g_strerror(error ? error : EIO));
    return Saving::kFailed;
  }
  if (!file->Write(data)) {
    AssistantLog("cannot save into %s: %s", folder.c_str(), g_strerror(file->error()));
    return Saving::kFailed;
  }
  return PlaceDownload(*file, suggested);
}

std::string Lower(std::string text) {
  for (char& c : text)
    c = g_ascii_tolower(c);
  return text;
}

// The map's keys are case-sensitive but header names are not, so each name is lowered for the
// comparison. If two spellings are present, the first in map order wins.
std::string DispositionOf(const std::map<std::string, std::string>& headers) {
  for (const auto& [name, value] : headers) {
    if (Lower(name) == "content-disposition")
      return value;
  }
  return "";
}

template <typename T>
struct GObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

using Headers = std::map<std::string, std::string>;
// The name to save a response under, from its headers; nullopt: not saved, no alert.
using NameOf = std::function<std::optional<std::string>(const Headers&)>;

// One request on the calling (worker) thread, its body streamed into a private temporary
// file of the download folder and put in place under name_of(headers) once it has
// arrived whole. A request that brings no response saves nothing and shows nothing.
Saving Fetch(const std::string& url,
             const std::string& method,
             const std::string* body,
             const NameOf& name_of,
             bool log_response = false) {
  // Only web addresses are fetched: a page of the client's own (a file address, which may
  // well contain a listed word such as "download" in its folder names) is not.
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  // A null scheme covers the address that did not parse as well. Scheme and host point into the
  // GUri, so it is released only after these tests.
  if (!scheme || (g_ascii_strcasecmp(scheme, "http") && g_ascii_strcasecmp(scheme, "https")) ||
      !host || !*host) {
    if (uri)
      g_uri_unref(uri);
    return Saving::kNothing;
  }
  GObjectPtr<SoupMessage> message(soup_message_new_from_uri(method.c_str(), uri));
  g_uri_unref(uri);
  if (!message)
    return Saving::kNothing;
  // Each call has a session of its own, so downloads running at the same time share none.
  GObjectPtr<SoupSession> session(soup_session_new());
  if (body) {
    // g_bytes_new copies the body and the message takes its own reference, so ours can be dropped
    // at once.
    GBytes* bytes = g_bytes_new(body->data(), body->size());
    soup_message_set_request_body_from_bytes(message.get(), nullptr, bytes);
    g_bytes_unref(bytes);
  }
  GError* error = nullptr;
  // Returns once the response headers are in; the body is still to be read from the stream. That
  // lets name_of refuse a response before a file is created.
  GObjectPtr<GInputStream> stream(soup_session_send(session.get(), message.get(), nullptr, &error));
  if (!stream) {
    g_clear_error(&error);
    return Saving::kNothing;  // nothing came: nothing to save, nothing to announce
  }
  Headers headers;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message.get()));
  const char* name = nullptr;
  const char* value = nullptr;
  // A field that occurs more than once under the same spelling keeps only its last value.
  while (soup_message_headers_iter_next(&iter, &name, &value))
    headers[name] = value;
  if (log_response)
    AssistantLog("dic:%s", HeaderFieldsText(headers).c_str());
  // Both tests are needed: name_of may find no name, and ServerFileName may reject the one it
  // found.
  const auto save_as = name_of(headers);
  if (!save_as || !ServerFileName(*save_as)) {
    // Nothing is saved, but the response is logged whole all the same.
    if (log_response) {
      std::vector<char> buffer(Downloader::kBufferSize);
      DataTextCapture data;
      gssize got;
      while ((got = g_input_stream_read(stream.get(), buffer.data(), buffer.size(), nullptr,
                                        &error)) > 0)
        data.Add(std::string_view(buffer.data(), static_cast<size_t>(got)));
      // A read error ends the loop above just as the end of the body does; what had arrived by
      // then is still logged.
      g_clear_error(&error);
      AssistantLog("data:%s", data.Text().c_str());
    }
    return Saving::kNothing;
  }

  const std::string folder = ReadyDownloadFolder();
  int failure = 0;
  auto file = folder.empty() ? nullptr : StagedFile::Create(folder, 0644, &failure);
  if (!file) {
    AssistantLog("cannot save into %s: %s", folder.c_str(), g_strerror(failure ? failure : EIO));
    return Saving::kFailed;
  }
  // Negative when there is no length to check against; the test after the loop then does not
  // apply.
  const int64_t announced = AnnouncedBodyLength(message.get());
  std::vector<char> buffer(Downloader::kBufferSize);
  DataTextCapture data;
  for (;;) {
    const gssize got =
        g_input_stream_read(stream.get(), buffer.data(), buffer.size(), nullptr, &error);
    // Leaving here, or after a failed write, bypasses PlaceDownload, so the final name is never
    // touched by a partial body.
    if (got < 0) {
      AssistantLog("download of %s failed: %s", url.c_str(), error->message);
      g_clear_error(&error);
      return Saving::kFailed;
    }
    if (got == 0)
      break;
    const std::string_view piece(buffer.data(), static_cast<size_t>(got));
    if (log_response)
      data.Add(piece);
    if (!file->Write(piece)) {
      AssistantLog("cannot save into %s: %s", folder.c_str(), g_strerror(file->error()));
      return Saving::kFailed;
    }
  }
  // A connection that closes early can look like a normal end of the stream, so the count is
  // checked as well: with 1000 bytes announced and 600 received, the download fails instead of
  // being put in place.
  if (announced >= 0 && file->size() < announced) {
    AssistantLog("download of %s failed: the connection closed after %lld of %lld bytes",
                 url.c_str(), static_cast<long long>(file->size()),
                 static_cast<long long>(announced));
    return Saving::kFailed;
  }
  if (log_response)
    AssistantLog("data:%s", data.Text().c_str());
  return PlaceDownload(*file, *save_as);
}

}  // namespace

// The dot is sought only in the last component: "a.b/c" gives "", "x/b.tar.gz/" gives "gz". A
// query is not cut off, so "/f.zip?x=1" gives "zip?x=1", while "/get?n=a.zip" gives "zip".
std::string PathExtension(std::string_view text) {
  while (!text.empty() && text.back() == '/')
    text.remove_suffix(1);
  const size_t slash = text.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
  const size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? "" : std::string(last.substr(dot + 1));
}

// The order of the tests decides. Blob addresses come first and return at once, because only the
// page can read them and Fetch would refuse their scheme. Next comes the extension of the whole
// text, which also returns, so simple_download and attachment_download are never both set.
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
  // A word match does not stop the navigation by itself: "/download?id=7" sets attachment_download
  // and leaves allow true. The view then goes on, and DecidePolicyForNavigationResponse turns the
  // response away if it is an attachment.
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

// Nothing here waits for the network, since both download calls only start a thread. Without a
// run_script a blob navigation is still refused, but nothing is read.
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
                                       const std::map<std::string, std::string>& headers,
                                       bool can_show) {
  std::string disposition = Lower(DispositionOf(headers));
  // With only blanks the search gives npos and the whole value is erased, which counts as no
  // attachment. " Attachment; filename=a" becomes "attachment; filename=a", and rfind at position
  // 0 is a plain prefix test, so the result is false.
  disposition.erase(0, disposition.find_first_not_of(" \t"));
  return can_show && disposition.rfind("attachment", 0) != 0;
}

// The function wrapper keeps the script's names out of the page's globals. The request reads the
// blob, a FileReader turns it into a data URL, and that text, the form simplewriteFIle decodes, is
// posted to the handler. Any status other than 200 ends without a post. The address is the only
// value inserted, and it must go through ScriptLiteral with the same quote character, or a quote
// in it would end the literal.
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

// The query stays part of the result: "/a/f.txt?x=1" gives "f.txt?x=1". An address ending in "/"
// gives "".
std::string fileNameWithURL(const std::string& url) {
  const size_t slash = url.rfind('/');
  return slash == std::string::npos ? "" : url.substr(slash + 1);
}

// The first part holding "filename=" settles the result, even if its name proves unusable. For
// attachment; filename="a/b.xls" the second part matches, the 9 characters of the key are skipped,
// the quotes go, and LastPathComponent leaves b.xls. The key is matched case-sensitively, and
// "filename*=" does not match it.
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
      // Blanks go before the quote test, because a closing quote followed by a space would
      // otherwise not be the last character.
      while (!value_text.empty() && (value_text.back() == ' ' || value_text.back() == '\t'))
        value_text.remove_suffix(1);
      if (value_text.size() >= 2 && value_text.front() == '"' && value_text.back() == '"')
        value_text = value_text.substr(1, value_text.size() - 2);
      const std::string name = LastPathComponent(value_text);
      if (name.empty() || name == "." || name == "..")
        return std::nullopt;
      return name;
    }
    // After the last part this is one past the size, which ends the loop.
    start = end + 1;
  }
  return std::nullopt;
}

// Shows no alert, and nullopt covers both nothing to save and a failure. The name can be
// dereferenced below because kSaved is returned only after ServerFileName accepted it.
std::optional<std::string> SaveDownload(std::string_view suggested, std::string_view data) {
  if (SaveBytes(suggested, data) != Saving::kSaved)
    return std::nullopt;
  return UserDownloadDir() + "/" + *ServerFileName(suggested);
}

// The thread owns a copy of the address, as the caller's string may be gone before it runs. The
// inner lambda may refer to that copy because Fetch finishes before the thread's function returns.
// Being detached, the thread is not waited for, and process exit cuts it short.
void simpledownload(const std::string& url) {
  std::thread([url] {
    Announce(Fetch(url, "GET", nullptr, [&url](const Headers&) -> std::optional<std::string> {
      return fileNameWithURL(url);
    }));
  }).detach();
}

// All three texts are copied into the thread. The body pointer is never null here, so even an
// empty body is set on the message, unlike in simpledownload.
void attachmentdownload(const std::string& url,
                        const std::string& method,
                        const std::string& body) {
  AssistantLog("%s %s", method.c_str(), url.c_str());
  std::thread([url, method, body] {
    Announce(Fetch(
        url, method, &body,
        [](const Headers& headers) { return AttachmentFileName(DispositionOf(headers)); },
        /*log_response=*/true));
  }).detach();
}

// Works on the calling thread, disk writes included. The response is logged before the name is
// looked for, so one without a usable name still leaves its trace; it returns false with no alert.
bool attachmentwritefile(const std::map<std::string, std::string>& headers, std::string_view data) {
  AssistantLog("dic:%s", HeaderFieldsText(headers).c_str());
  AssistantLog("data:%s", DataText(data).c_str());
  const auto name = AttachmentFileName(DispositionOf(headers));
  if (!name)
    return false;
  const Saving outcome = SaveBytes(*name, data);
  Announce(outcome);
  return outcome == Saving::kSaved;
}

void simplewriteFIle(const std::string& data_url) {
  // Base64 text contains no comma, so the last one marks the start of the payload; without any
  // comma the whole text is decoded.
  const size_t comma = data_url.rfind(',');
  const std::string payload = comma == std::string::npos ? data_url : data_url.substr(comma + 1);
  const std::string bytes = QvBase64::decode64(payload);
  const long long seconds = static_cast<long long>(std::time(nullptr));
  // The semicolon is part of the match. "data:text/xml;base64,QUJD" has one comma and qualifies,
  // so in second 1000 the bytes "ABC" are saved as "1000.xls"; a second comma anywhere drops the
  // extension.
  const bool xml = std::count(data_url.begin(), data_url.end(), ',') == 1 &&
                   data_url.find("data:text/xml;") != std::string::npos;
  const std::string extension = xml ? ".xls" : "";
  // Needed here only to look for taken names. If it is empty, SaveBytes asks for the folder again
  // and reports the failure, which then reaches the user through Announce.
  const std::string folder = ReadyDownloadFolder();
  std::string name = std::to_string(seconds) + extension;
  // Two saves within one second: the later one takes the next free name.
  for (int n = 1; FindFile(folder + "/" + name) && n < 1000; ++n)
    name = std::to_string(seconds) + "-" + std::to_string(n) + extension;
  Announce(SaveBytes(name, bytes));
}

// May be called from any thread, and null turns the notices off. The previous object's last
// reference may be dropped while the lock is held, so its destructor must not call back into this
// function.
void SetPageDownloadAlerts(std::shared_ptr<ModalAlerts> alerts) {
  std::lock_guard<std::mutex> hold(TheAlerts().lock);
  TheAlerts().alerts = std::move(alerts);
}
