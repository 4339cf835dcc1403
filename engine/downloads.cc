#include "engine/downloads.h"

#include <glib/gstdio.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "base/xdg_dirs.h"
#include "engine/browser_host_impl.h"
#include "engine/task_threads.h"
#include "include/base/cef_logging.h"
#include "include/cef_download_handler.h"

namespace engine {
namespace {

std::atomic<uint32_t> g_next_download_id{1};

// A snapshot-free view of a running download; answers from the web engine's object.
// The file a download is written to; "" before it has one.
std::string DestinationPath(WebKitDownload* download) {
  const char* destination = download ? webkit_download_get_destination(download) : nullptr;
  char* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
  std::string result = path ? path : "";
  g_free(path);
  return result;
}

class DownloadItemImpl : public CefDownloadItem {
 public:
  // Watches the download without keeping it: the download keeps this item.
  DownloadItemImpl(WebKitDownload* download, uint32_t id) : download_(download), id_(id) {
    g_object_add_weak_pointer(G_OBJECT(download_), reinterpret_cast<gpointer*>(&download_));
  }
  ~DownloadItemImpl() override {
    if (download_)
      g_object_remove_weak_pointer(G_OBJECT(download_), reinterpret_cast<gpointer*>(&download_));
  }

  void MarkFinished() { state_ = kComplete; }
  void MarkFailed(bool cancelled) { state_ = cancelled ? kCanceled : kInterrupted; }
  void SetSuggestedName(const std::string& name) { suggested_name_ = name; }
  // Where the file is to end up; the engine writes it under a private name beside it first.
  void SetFullPath(const std::string& path) { full_path_ = path; }

  bool IsValid() override { return true; }
  bool IsInProgress() override { return state_ == kInProgress; }
  bool IsComplete() override { return state_ == kComplete; }
  bool IsCanceled() override { return state_ == kCanceled; }
  int64_t GetCurrentSpeed() override {
    if (!download_)
      return 0;
    double elapsed = webkit_download_get_elapsed_time(download_);
    return elapsed > 0 ? static_cast<int64_t>(GetReceivedBytes() / elapsed) : 0;
  }
  int GetPercentComplete() override {
    if (!download_ || GetTotalBytes() <= 0)
      return state_ == kComplete ? 100 : -1;
    return static_cast<int>(webkit_download_get_estimated_progress(download_) * 100.0);
  }
  int64_t GetTotalBytes() override {
    WebKitURIResponse* response = download_ ? webkit_download_get_response(download_) : nullptr;
    return response ? static_cast<int64_t>(webkit_uri_response_get_content_length(response)) : 0;
  }
  int64_t GetReceivedBytes() override {
    return download_ ? static_cast<int64_t>(webkit_download_get_received_data_length(download_))
                     : 0;
  }
  CefString GetFullPath() override {
    return full_path_.empty() ? DestinationPath(download_) : full_path_;
  }
  uint32_t GetId() override { return id_; }
  CefString GetURL() override {
    WebKitURIResponse* response = download_ ? webkit_download_get_response(download_) : nullptr;
    const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    return CefString(uri ? uri : GetOriginalUrl().ToString().c_str());
  }
  CefString GetOriginalUrl() override {
    WebKitURIRequest* request = download_ ? webkit_download_get_request(download_) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return CefString(uri ? uri : "");
  }
  CefString GetSuggestedFileName() override { return suggested_name_; }
  CefString GetContentDisposition() override {
    WebKitURIResponse* response = download_ ? webkit_download_get_response(download_) : nullptr;
    SoupMessageHeaders* headers =
        response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* value =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return CefString(value ? value : "");
  }
  CefString GetMimeType() override {
    WebKitURIResponse* response = download_ ? webkit_download_get_response(download_) : nullptr;
    const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    return CefString(mime ? mime : "");
  }

 private:
  enum State { kInProgress, kComplete, kCanceled, kInterrupted };
  WebKitDownload* download_;
  const uint32_t id_;
  State state_ = kInProgress;
  std::string suggested_name_;
  std::string full_path_;
  IMPLEMENT_REFCOUNTING(DownloadItemImpl);
};

class DownloadItemCallbackImpl : public CefDownloadItemCallback {
 public:
  explicit DownloadItemCallbackImpl(WebKitDownload* download)
      : download_(WEBKIT_DOWNLOAD(g_object_ref(download))) {}
  ~DownloadItemCallbackImpl() override {
    WebKitDownload* download = download_;
    if (!TaskThreads::Get().Post(TID_UI, [download] { g_object_unref(download); }))
      g_object_unref(download);
  }
  void Cancel() override {
    WebKitDownload* download = WEBKIT_DOWNLOAD(g_object_ref(download_));
    TaskThreads::Get().Post(TID_UI, [download] {
      webkit_download_cancel(download);
      g_object_unref(download);
    });
  }
  // The web engine cannot pause a download.
  void Pause() override {}
  void Resume() override {}

 private:
  WebKitDownload* download_;
  IMPLEMENT_REFCOUNTING(DownloadItemCallbackImpl);
};

// Everything one download needs across its signals.
struct DownloadState {
  CefRefPtr<BrowserHostImpl> browser;
  CefRefPtr<DownloadItemImpl> item;
  bool destination_decided = false;
  // The file the download becomes once it has arrived whole, and whether it may replace
  // a file there (the user agreed to in the save dialog). Until then the engine writes
  // under a private name in the same folder, so a download that fails or ends short
  // never takes the place of a file that was there.
  std::string target;
  bool replace = false;
};

DownloadState* StateOf(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "velmora-download"));
}

void Report(WebKitDownload* download) {
  DownloadState* state = StateOf(download);
  if (!state || !state->browser)
    return;
  CefRefPtr<CefClient> client = state->browser->GetClient();
  CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
  if (handler) {
    handler->OnDownloadUpdated(state->browser.get(), state->item,
                               new DownloadItemCallbackImpl(download));
  }
}

// Sets where the download goes. With the dialog the user confirms or changes the place
// (and so agrees to replace an existing file); without it an existing file is never
// replaced: the name gets a number instead.
void SetDestination(WebKitDownload* download,
                    const std::string& path,
                    bool show_dialog,
                    GtkWidget* parent) {
  std::string target = path;
  bool overwrite = false;
  if (show_dialog) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        nullptr, GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
        "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    std::filesystem::path proposed(path);
    if (proposed.has_parent_path())
      gtk_file_chooser_set_current_folder(chooser, proposed.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, proposed.filename().c_str());
    bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    char* chosen = accepted ? gtk_file_chooser_get_filename(chooser) : nullptr;
    gtk_widget_destroy(dialog);
    if (!chosen) {
      webkit_download_cancel(download);
      return;
    }
    target = chosen;
    g_free(chosen);
    overwrite = true;
  } else {
    std::filesystem::path proposed(path);
    target = UniquePath(proposed.parent_path().string(), proposed.filename().string());
  }
  std::filesystem::path final_path(target);
  const std::string staging =
      UniquePath(final_path.parent_path().string(), "." + final_path.filename().string() +
                                                        ".velmora-download");
  if (DownloadState* state = StateOf(download)) {
    state->target = target;
    state->replace = overwrite;
    state->item->SetFullPath(target);
  }
  // Decided before the destination is set: the web engine deletes an existing file it
  // may not replace. The private name is a new one.
  webkit_download_set_allow_overwrite(download, FALSE);
  char* uri = g_filename_to_uri(staging.c_str(), nullptr, nullptr);
  if (uri)
    webkit_download_set_destination(download, uri);
  else
    webkit_download_cancel(download);
  g_free(uri);
}

class BeforeDownloadCallbackImpl : public CefBeforeDownloadCallback {
 public:
  BeforeDownloadCallbackImpl(WebKitDownload* download, std::string suggested)
      : download_(WEBKIT_DOWNLOAD(g_object_ref(download))), suggested_(std::move(suggested)) {}
  ~BeforeDownloadCallbackImpl() override {
    WebKitDownload* download = download_;
    bool answered = answered_;
    // A download nobody lets go ahead is cancelled.
    auto finish = [download, answered] {
      if (!answered)
        webkit_download_cancel(download);
      g_object_unref(download);
    };
    if (TaskThreads::Get().CurrentlyOn(TID_UI) || !TaskThreads::Get().Post(TID_UI, finish))
      finish();
  }
  void Continue(const CefString& download_path, bool show_dialog) override {
    if (answered_)
      return;
    answered_ = true;
    std::string path = download_path.ToString();
    if (path.empty()) {
      const std::string folder = UserDownloadDir();
      g_mkdir_with_parents(folder.c_str(), 0700);
      path = (std::filesystem::path(folder) / suggested_).string();
    }
    WebKitDownload* download = WEBKIT_DOWNLOAD(g_object_ref(download_));
    auto apply = [download, path, show_dialog] {
      DownloadState* state = StateOf(download);
      GtkWidget* parent = nullptr;
      if (state && state->browser && state->browser->view())
        parent = gtk_widget_get_toplevel(GTK_WIDGET(state->browser->view()));
      SetDestination(download, path, show_dialog, parent);
      g_object_unref(download);
    };
    if (TaskThreads::Get().CurrentlyOn(TID_UI))
      apply();
    else
      TaskThreads::Get().Post(TID_UI, apply);
  }

 private:
  WebKitDownload* download_;
  std::string suggested_;
  bool answered_ = false;
  IMPLEMENT_REFCOUNTING(BeforeDownloadCallbackImpl);
};

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested_filename, gpointer) {
  DownloadState* state = StateOf(download);
  CefRefPtr<CefClient> client = state && state->browser ? state->browser->GetClient() : nullptr;
  CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
  std::string suggested = suggested_filename ? suggested_filename : "download";
  state->item->SetSuggestedName(suggested);
  if (!handler) {
    // No client to ask: the download is not wanted.
    webkit_download_cancel(download);
    return TRUE;
  }
  state->destination_decided = true;
  handler->OnBeforeDownload(state->browser.get(), state->item, suggested,
                            new BeforeDownloadCallbackImpl(download, suggested));
  return TRUE;
}

void OnReceivedData(WebKitDownload* download, guint64, gpointer) {
  Report(download);
}

// Whether the body ended before the length its response announced. The network library
// ends a body at the connection's close when the response said "Connection: close",
// however much was announced, and calls that a normal end. An encoded body's announced
// length counts the encoded bytes, so it is not compared; nor is an unknown length (0, or
// -1 as the engine may give it).
bool EndedShort(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response)
    return false;
  const auto announced = static_cast<gint64>(webkit_uri_response_get_content_length(response));
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* encoding =
      headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  if (announced <= 0 || (encoding && g_ascii_strcasecmp(encoding, "identity") != 0))
    return false;
  return webkit_download_get_received_data_length(download) < static_cast<guint64>(announced);
}

// Removes what a download wrote: a file that stopped short is no download.
void RemoveDestination(WebKitDownload* download) {
  if (const std::string path = DestinationPath(download); !path.empty())
    g_unlink(path.c_str());
}

// Puts a whole download in its place: over the file there when the user agreed to replace
// it, else under a free name. false when it cannot be moved (the download is removed).
bool PlaceDownload(WebKitDownload* download, DownloadState& state) {
  const std::string written = DestinationPath(download);
  if (written.empty())
    return false;
  std::string target = state.target.empty() ? written : state.target;
  if (!state.replace && target != written) {
    std::filesystem::path path(target);
    target = UniquePath(path.parent_path().string(), path.filename().string());
  }
  const bool placed = target == written || g_rename(written.c_str(), target.c_str()) == 0;
  if (!placed) {
    LOG(WARNING) << "The download cannot be saved as " << target << ": " << g_strerror(errno);
    g_unlink(written.c_str());
  } else {
    state.item->SetFullPath(target);
  }
  return placed;
}

void OnFinished(WebKitDownload* download, gpointer) {
  DownloadState* state = StateOf(download);
  if (!state || !state->item->IsInProgress())
    return;
  if (EndedShort(download)) {
    RemoveDestination(download);
    state->item->MarkFailed(false);
  } else if (!PlaceDownload(download, *state)) {
    state->item->MarkFailed(false);
  } else {
    state->item->MarkFinished();
  }
  Report(download);
}

void OnFailed(WebKitDownload* download, GError* error, gpointer) {
  DownloadState* state = StateOf(download);
  if (!state)
    return;
  state->item->MarkFailed(error && error->domain == WEBKIT_DOWNLOAD_ERROR &&
                          error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  Report(download);
}

}  // namespace

std::string UniquePath(const std::string& folder, const std::string& name) {
  std::filesystem::path dir(folder);
  std::filesystem::path base(name);
  std::error_code ec;
  if (!std::filesystem::exists(dir / base, ec))
    return (dir / base).string();
  std::string stem = base.stem().string();
  std::string extension = base.extension().string();
  for (int n = 1; n < 10000; ++n) {
    std::filesystem::path candidate = dir / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!std::filesystem::exists(candidate, ec))
      return candidate.string();
  }
  return (dir / base).string();
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* state = new DownloadState();
  state->browser = BrowserHostImpl::FromView(webkit_download_get_web_view(download));
  state->item = new DownloadItemImpl(download, g_next_download_id.fetch_add(1));
  g_object_set_data_full(G_OBJECT(download), "velmora-download", state,
                         [](gpointer data) { delete static_cast<DownloadState*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  g_signal_connect(download, "received-data", G_CALLBACK(OnReceivedData), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), nullptr);
}

}  // namespace engine
