// Downloads that the assistant's pages start: the web view's navigation policy takes over
// navigations to files of the listed kinds ("xls", "txt", "zip", "png", "pkg", any case)
// and to download addresses, fetches them natively and saves them into the XDG download
// folder; blob addresses are read by a script in the page, which posts the content as a
// data URL to the script-message handler "ReadBlobFile".
//
// Every saved name is reduced to its last path component without leading dots (never a
// hidden file, "", "." or ".."). A fetched body streams into a private temporary file of
// the download folder and takes its name only once it has arrived whole, so a body cut
// short or a failed write leaves an existing file as it was. After a save the completion
// alert ("信息" / "下载完成" / "确定", warning style) is queued to the main thread; after a
// download that could not be saved, the same alert with "下载失败".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/modal_alert.h"

// What the navigation policy does with one navigation of a page.
struct NavigationPlan {
  bool allow = true;                 // let the web view go on
  bool run_blob_reader = false;      // evaluate BlobReaderScript(url) in the page
  bool simple_download = false;      // simpledownload(url)
  bool attachment_download = false;  // attachmentdownload(url, method, body)
  std::string log_line;              // "internalURL is ..." / "externalURL is ..." or ""
};

// The decision for a navigation to `url` (the request's absolute address).
NavigationPlan PlanNavigation(const std::string& url);

// The web view's decide-policy handler for a navigation action: plans, logs, starts the
// downloads and runs the blob reader through run_script. true to allow the navigation.
bool DecidePolicyForNavigationAction(const std::string& url,
                                     const std::string& method,
                                     const std::string& body,
                                     const std::function<void(const std::string&)>& run_script);

// The decide-policy handler for a navigation response. The page's downloads are saved
// natively only, so the view never starts a download of its own: a response that would
// become one (an attachment, or a type the view cannot show) is ignored, and the page
// stays; every other response is allowed. false to ignore.
bool DecidePolicyForNavigationResponse(const std::string& mime_type,
                                       const std::map<std::string, std::string>& headers,
                                       bool can_show);

// The script that reads a blob address and posts its content, as a data URL, to
// "ReadBlobFile". The address stands in a single-quoted literal, escaped.
std::string BlobReaderScript(const std::string& blob_url);

// The part of a path text after the last "." of its last path component (trailing "/"
// ignored); "" when there is none.
std::string PathExtension(std::string_view text);

// The text after the last "/" of the URL; "" when it has no "/".
std::string fileNameWithURL(const std::string& url);

// The file name a Content-Disposition value names: the rest of the first ";"-part that
// holds "filename=" (without the quotes of a quoted value), reduced to its last path
// component; nullopt when there is none or it reduces to "", "." or "..".
std::optional<std::string> AttachmentFileName(std::string_view content_disposition);

// Fetches the URL on a worker thread and saves the body under fileNameWithURL(url).
void simpledownload(const std::string& url);

// Repeats a page's request (same method, copy of its body) on a worker thread and saves
// the body under the response's attachment file name.
void attachmentdownload(const std::string& url, const std::string& method, const std::string& body);

// Logs the response's header fields ("dic:...") and its data ("data:...", see
// response_log.h), then saves the data under the attachment file name of the response
// headers (names compared without regard to case). true when saved.
bool attachmentwritefile(const std::map<std::string, std::string>& headers, std::string_view data);

// Decodes a data URL's payload (after its last ",") as Base64 and saves it under a
// time-based name: "<seconds>.xls" for an XML data URL with exactly one ",", else
// "<seconds>"; a name already taken gets "-1", "-2", ... before its extension.
void simplewriteFIle(const std::string& data_url);

// Saves bytes as `name` in the download folder (see above). The path when saved.
std::optional<std::string> SaveDownload(std::string_view name, std::string_view data);

// The alerts the completion notice uses (the shell sets the GTK ones; tests their own).
void SetPageDownloadAlerts(std::shared_ptr<ModalAlerts> alerts);
