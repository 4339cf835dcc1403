#include "assistant/downloader.h"

#include <libsoup/soup.h>

#include <cstring>
#include <utility>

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
struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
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

// What one running request holds: the downloader (kept alive) and its session.
struct Downloader::Request {
  std::shared_ptr<Downloader> owner;
  GObjectPtr<SoupSession> session;
  GObjectPtr<SoupMessage> message;
};

std::shared_ptr<Downloader> Downloader::Create() {
  return std::shared_ptr<Downloader>(new Downloader());
}

Downloader::~Downloader() = default;

void Downloader::asynchronousDownload(const std::string& address,
                                      FailureHandler failure,
                                      SuccessHandler success) {
  failure_ = std::move(failure);
  success_ = std::move(success);
  received_length_ = 0;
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
  // The body bytes of the final response are counted by libsoup's own metrics (a redirect
  // starts them afresh); libsoup 3.2 has no per-chunk signal on the message.
  soup_message_add_flags(request->message.get(), SOUP_MESSAGE_COLLECT_METRICS);
  soup_session_send_and_read_async(
      request->session.get(), request->message.get(), G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GError* error = nullptr;
        std::unique_ptr<GBytes, BytesUnref> body(
            soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error));
        Downloader& self = *request->owner;
        if (!body) {
          self.Fail(FromGError(error));
          g_clear_error(&error);
          return;
        }
        self.file_name_ = SuggestedName(request->message.get());
        gsize size = 0;
        const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
        SoupMessageMetrics* metrics = soup_message_get_metrics(request->message.get());
        self.received_length_ =
            metrics ? static_cast<int64_t>(soup_message_metrics_get_response_body_size(metrics))
                    : static_cast<int64_t>(size);
        self.Finish(std::string_view(data_bytes ? data_bytes : "", size));
      },
      request);
}

void Downloader::Fail(DownloadError error) {
  auto handler = std::exchange(failure_, nullptr);
  success_ = nullptr;
  if (handler)
    handler(error);
}

void Downloader::Finish(std::string_view body) {
  auto handler = std::exchange(success_, nullptr);
  failure_ = nullptr;
  if (handler)
    handler(body, file_name_);
}
