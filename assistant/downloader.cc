#include "assistant/downloader.h"

#include <libsoup/soup.h>

#include <cstring>
#include <utility>
#include <vector>

#include "assistant/staged_file.h"
#include "base/deployment_settings.h"

namespace {

template <typename T>
struct GObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct GFree {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

DownloadError FromGError(const GError* error) {
  DownloadError e;
  if (error) {
    e.domain = g_quark_to_string(error->domain);
    e.code = error->code;
    e.message = error->message ? error->message : "";
  }
  return e;
}

// The address with every character that may not stand in an address percent-encoded;
// reserved characters and existing escapes are kept.
std::unique_ptr<GUri, UriUnref> ParseAddress(const std::string& address) {
  GCharPtr escaped(g_uri_escape_string(address.c_str(), "!#$&'()*+,/:;=?@[]%", FALSE));
  GUri* uri = g_uri_parse(escaped.get(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  std::unique_ptr<GUri, UriUnref> parsed(uri);
  if (!parsed)
    return nullptr;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (!scheme || (g_ascii_strcasecmp(scheme, "http") && g_ascii_strcasecmp(scheme, "https")) ||
      !host || !*host) {
    return nullptr;
  }
  return parsed;
}

// The extension the platform gives a file of a media type, for the common types a bank
// serves; none for a type not listed.
const char* ExtensionOf(const char* media_type) {
  static constexpr std::pair<const char*, const char*> kExtensions[] = {
      {"text/plain", ".txt"},
      {"text/html", ".html"},
      {"text/xml", ".xml"},
      {"text/css", ".css"},
      {"text/csv", ".csv"},
      {"text/javascript", ".js"},
      {"application/xml", ".xml"},
      {"application/json", ".json"},
      {"application/javascript", ".js"},
      {"application/pdf", ".pdf"},
      {"application/zip", ".zip"},
      {"application/gzip", ".gz"},
      {"application/x-gzip", ".gz"},
      {"application/x-tar", ".tar"},
      {"application/vnd.debian.binary-package", ".deb"},
      {"application/x-debian-package", ".deb"},
      {"image/png", ".png"},
      {"image/jpeg", ".jpg"},
      {"image/gif", ".gif"},
  };
  if (!media_type)
    return nullptr;
  for (const auto& [type, extension] : kExtensions) {
    if (g_ascii_strcasecmp(type, media_type) == 0)
      return extension;
  }
  return nullptr;
}

// Whether a file name ends in an extension: a dot that neither starts nor ends the name.
bool HasExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && dot + 1 < name.size();
}

std::string NameFromHeaders(SoupMessage* msg) {
  char* disposition = nullptr;
  GHashTable* params = nullptr;
  std::string name;
  if (soup_message_headers_get_content_disposition(soup_message_get_response_headers(msg),
                                                   &disposition, &params)) {
    if (auto* file = static_cast<const char*>(g_hash_table_lookup(params, "filename")))
      name = file;
    g_free(disposition);
    g_hash_table_destroy(params);
  }
  if (!name.empty())
    return name;
  // The final address, after redirects.
  const char* path = g_uri_get_path(soup_message_get_uri(msg));
  if (!path)
    return "";
  const char* last = std::strrchr(path, '/');
  GCharPtr unescaped(g_uri_unescape_string(last ? last + 1 : path, nullptr));
  return unescaped ? unescaped.get() : "";
}

// The name from Content-Disposition, else the final address's last path component; a name
// without an extension gets the one of the response's media type. A name whose last
// component is no file name at all ("", "." or "..") stays as it is, so that whoever saves
// it still sees that and refuses it.
std::string SuggestedName(SoupMessage* msg) {
  std::string name = NameFromHeaders(msg);
  const std::string_view last = std::string_view(name).substr(name.find_last_of('/') + 1);
  if (last.empty() || last == "." || last == ".." || HasExtension(name))
    return name;
  const char* type =
      soup_message_headers_get_content_type(soup_message_get_response_headers(msg), nullptr);
  if (const char* extension = ExtensionOf(type))
    name += extension;
  return name;
}

}  // namespace

namespace {

struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

}  // namespace

// What one running request holds: the downloader (kept alive), its session, the response
// body stream and where its bytes go.
struct Downloader::Request {
  ~Request() {
    if (message)
      g_signal_handlers_disconnect_by_data(message.get(), this);
  }

  std::shared_ptr<Downloader> owner;
  GObjectPtr<SoupSession> session;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> stream;
  std::vector<char> buffer = std::vector<char>(kBufferSize);
  int64_t announced = -1;  // the response's Content-Length, when it frames the body
  int64_t received = 0;
  std::unique_ptr<StagedFile> file;  // or to a file
  // Cancelled only by the watchdog, which ends a request that makes no progress for
  // kTimeoutSeconds: libsoup's own socket time-out has let a silent server hold a request
  // for twice that on a busy machine.
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  SourcePtr watchdog;

  // Starts the time-out again: connecting, sending and every piece read are progress.
  void Rearm() {
    GSource* source = g_timeout_source_new(kTimeoutSeconds * 1000);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          g_cancellable_cancel(G_CANCELLABLE(data));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(cancellable.get()), g_object_unref);
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(source, context);
    g_main_context_unref(context);
    watchdog.reset(source);
  }
  // The error to report: a cancelled operation is the watchdog's time-out.
  DownloadError ErrorOf(const GError* error) const;
};

namespace {

DownloadError IoError(GIOErrorEnum code, std::string message) {
  return {g_quark_to_string(G_IO_ERROR), code, std::move(message)};
}

void OnProgress(SoupMessage*, gpointer request) {
  static_cast<Downloader::Request*>(request)->Rearm();
}

void OnNetworkEvent(SoupMessage* message, GSocketClientEvent, GIOStream*, gpointer request) {
  OnProgress(message, request);
}

}  // namespace

DownloadError Downloader::Request::ErrorOf(const GError* error) const {
  if (g_cancellable_is_cancelled(cancellable.get())) {
    return IoError(G_IO_ERROR_TIMED_OUT, "no progress for " + std::to_string(kTimeoutSeconds) +
                                             " s: the server did not answer");
  }
  return FromGError(error);
}

int64_t AnnouncedBodyLength(SoupMessage* message) {
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  const guint status = soup_message_get_status(message);
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH ||
      status == SOUP_STATUS_NO_CONTENT || status == SOUP_STATUS_NOT_MODIFIED ||
      soup_message_get_method(message) == SOUP_METHOD_HEAD) {
    return -1;
  }
  // A length of encoded bytes says nothing about the decoded body that is read.
  const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
  if (coding && g_ascii_strcasecmp(coding, "identity") != 0)
    return -1;
  return static_cast<int64_t>(soup_message_headers_get_content_length(headers));
}

std::shared_ptr<Downloader> Downloader::Create() {
  return std::shared_ptr<Downloader>(new Downloader());
}

Downloader::~Downloader() = default;

void Downloader::asynchronousDownload(const std::string& address,
                                      FailureHandler failure,
                                      SuccessHandler success) {
  failure_ = std::move(failure);
  success_ = std::move(success);
  file_success_ = nullptr;
  folder_.clear();
  Start(address);
}

void Downloader::asynchronousDownloadToFile(const std::string& address,
                                            const std::string& folder,
                                            FailureHandler failure,
                                            FileSuccessHandler success) {
  failure_ = std::move(failure);
  success_ = nullptr;
  file_success_ = std::move(success);
  folder_ = folder;
  Start(address);
}

void Downloader::Start(const std::string& address) {
  received_length_ = 0;
  datas_.clear();
  str_url_ = address;

  auto uri = ParseAddress(address);
  if (!uri) {
    // Reported from the main loop like every other outcome, not inside this call.
    auto* self = new std::shared_ptr<Downloader>(shared_from_this());
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle,
        [](gpointer data) -> gboolean {
          std::shared_ptr<Downloader> owner = *static_cast<std::shared_ptr<Downloader>*>(data);
          owner->Fail({g_quark_to_string(G_URI_ERROR), G_URI_ERROR_FAILED,
                       "not a valid http or https address: " + owner->str_url_});
          return G_SOURCE_REMOVE;
        },
        self, [](gpointer data) { delete static_cast<std::shared_ptr<Downloader>*>(data); });
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(idle, context);
    g_source_unref(idle);
    g_main_context_unref(context);
    return;
  }

  auto* request = new Request;
  request->owner = shared_from_this();
  // A session of its own: no cache feature, 20 s for connecting and for each read or write.
  request->session.reset(soup_session_new_with_options("timeout", kTimeoutSeconds, nullptr));
  request->message.reset(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
  if (auto gateway = velmora::ReadSetting(velmora::setting::kGatewayId)) {
    soup_message_headers_replace(soup_message_get_request_headers(request->message.get()),
                                 "X-GW-APP-ID", gateway->c_str());
  }
  SoupMessage* message = request->message.get();
  g_signal_connect(message, "network-event", G_CALLBACK(OnNetworkEvent), request);
  g_signal_connect(message, "wrote-headers", G_CALLBACK(OnProgress), request);
  g_signal_connect(message, "wrote-body", G_CALLBACK(OnProgress), request);
  request->Rearm();
  GCancellable* cancellable = request->cancellable.get();
  soup_session_send_async(
      request->session.get(), message, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GError* error = nullptr;
        request->stream.reset(soup_session_send_finish(SOUP_SESSION(source), result, &error));
        Downloader& self = *request->owner;
        if (!request->stream) {
          self.Fail(request->ErrorOf(error));
          g_clear_error(&error);
          return;
        }
        // The final response (redirects are behind us): its name and its framing.
        self.file_name_ = SuggestedName(request->message.get());
        request->announced = AnnouncedBodyLength(request->message.get());
        if (self.file_success_) {
          int failure = 0;
          request->file = StagedFile::Create(self.folder_, 0644, &failure);
          if (!request->file) {
            self.Fail(IoError(
                g_io_error_from_errno(failure),
                "cannot write the download into " + self.folder_ + ": " + g_strerror(failure)));
            return;
          }
        }
        ReadNext(std::move(request));
      },
      request);
}

void Downloader::ReadNext(std::unique_ptr<Request> request) {
  GInputStream* stream = request->stream.get();
  char* buffer = request->buffer.data();
  const size_t size = request->buffer.size();
  request->Rearm();
  GCancellable* cancellable = request->cancellable.get();
  g_input_stream_read_async(
      stream, buffer, size, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        OnRead(source, result, std::unique_ptr<Request>(static_cast<Request*>(data)));
      },
      request.release());
}

void Downloader::OnRead(void* stream, void* result, std::unique_ptr<Request> request) {
  GError* error = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(stream),
                                                static_cast<GAsyncResult*>(result), &error);
  Downloader& self = *request->owner;
  if (got < 0) {
    self.Fail(request->ErrorOf(error));
    g_clear_error(&error);
    return;
  }
  if (got == 0) {
    self.Finish(*request);
    return;
  }
  const std::string_view piece(request->buffer.data(), static_cast<size_t>(got));
  request->received += got;
  if (request->file) {
    if (!request->file->Write(piece)) {
      const int failure = request->file->error();
      self.Fail(IoError(g_io_error_from_errno(failure), "cannot write the download into " +
                                                            request->file->folder() + ": " +
                                                            g_strerror(failure)));
      return;
    }
  } else {
    self.datas_.append(piece);
  }
  ReadNext(std::move(request));
}

void Downloader::Fail(DownloadError error) {
  auto handler = std::exchange(failure_, nullptr);
  success_ = nullptr;
  file_success_ = nullptr;
  if (handler)
    handler(error);
}

void Downloader::Finish(Request& request) {
  received_length_ = request.received;
  // libsoup ends a body that stops short of its Content-Length, or a chunked body cut
  // off inside a chunk, as if it were complete; what it read tells them apart.
  if (request.announced >= 0 && request.received < request.announced) {
    Fail(IoError(G_IO_ERROR_PARTIAL_INPUT,
                 "the connection closed after " + std::to_string(request.received) + " of " +
                     std::to_string(request.announced) + " announced bytes"));
    return;
  }
  GError* error = nullptr;
  if (!g_input_stream_close(request.stream.get(), nullptr, &error)) {
    Fail(FromGError(error));
    g_clear_error(&error);
    return;
  }
  failure_ = nullptr;
  if (auto handler = std::exchange(file_success_, nullptr)) {
    success_ = nullptr;
    handler(*request.file, file_name_);
    return;
  }
  if (auto handler = std::exchange(success_, nullptr))
    handler(datas_, file_name_);
}
