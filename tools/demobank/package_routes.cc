// Component and update packages of the assistant server, under kAssistantPath "packages/".
//
//   GET packages/NAME            the real package DataFolder()/packages/NAME when there is
//                                one (script/setup builds them), else PackageBytes(NAME);
//                                suggested file name NAME
//   GET packages/NAME?size=N     PackageBytes(NAME) with N bytes (at most 1 GiB)
//   GET packages/NAME?as=TEXT    suggests TEXT as the file name instead (any text, for
//                                tests of hostile names)
//   GET packages/NAME?status=N   answers with HTTP status N and the same body
//   GET packages/NAME?cut=N      announces the whole length but sends only the first N
//                                bytes, then closes the connection
//   GET packages/NAME?unended=1  sends the body chunked and closes the connection halfway
//                                through the last chunk of data, before the end chunk
// The variants below apply to whichever body it is. A package named "missing*" answers
// 404 with an error page. Every request is recorded as the event "package: NAME".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/demobank/demo_bank.h"
#include "tools/demobank/package_bytes.h"

namespace demobank {

namespace {

const char* QueryValue(GHashTable* query, const char* key) {
  return query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
}

// Answers on the bare connection, bypassing the server's own framing, so that the body can
// end before what the head promised.
void AnswerBroken(SoupServerMessage* msg,
                  const std::string& suggested,
                  const std::string& body,
                  const char* cut,
                  bool unended) {
  std::string head =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: application/vnd.debian.binary-package\r\n"
      "Content-Disposition: attachment; filename=\"" +
      suggested + "\"\r\nConnection: close\r\n";
  std::string wire;
  if (unended) {
    head += "Transfer-Encoding: chunked\r\n\r\n";
    // Every chunk but the last whole; the last one stops halfway through its data.
    for (size_t at = 0; at < body.size(); at += 4096) {
      const std::string piece = body.substr(at, 4096);
      char size[32];
      std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
      wire += size;
      wire += at + 4096 < body.size() ? piece + "\r\n" : piece.substr(0, piece.size() / 2);
    }
  } else {
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    wire = body.substr(0, std::min<size_t>(std::strtoull(cut, nullptr, 10), body.size()));
  }
  GIOStream* stream = soup_server_message_steal_connection(msg);
  GOutputStream* out = g_io_stream_get_output_stream(stream);
  const std::string all = head + wire;
  g_output_stream_write_all(out, all.data(), all.size(), nullptr, nullptr, nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
}

// The body of a package: the real package of the data folder unless a size is asked for.
std::string PackageBody(const std::string& name, const char* size) {
  if (!size) {
    const std::string real = DataFolder() + "/packages/" + name;
    std::error_code error;
    if (std::filesystem::is_regular_file(real, error)) {
      std::ifstream in(real, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return PackageBytes(name,
                      size ? std::min<size_t>(std::strtoull(size, nullptr, 10), size_t{1} << 30)
                           : kDefaultPackageSize);
}

void HandlePackage(SoupServer*,
                   SoupServerMessage* msg,
                   const char* path_text,
                   GHashTable* query,
                   gpointer data) {
  auto& bank = *static_cast<DemoBank*>(data);
  const std::string prefix = std::string(kAssistantPath) + "packages/";
  std::string name = path_text;
  name.erase(0, prefix.size());
  bank.Record("package: " + name);
  if (name.empty() || name.find('/') != std::string::npos || name.rfind("missing", 0) == 0) {
    const std::string page = "<html><body>404 Not Found</body></html>\n";
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
    soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_COPY, page.data(), page.size());
    return;
  }
  const std::string content = PackageBody(name, QueryValue(query, "size"));
  guint status = SOUP_STATUS_OK;
  if (const char* text = QueryValue(query, "status"))
    status = static_cast<guint>(std::strtoul(text, nullptr, 10));
  const char* as = QueryValue(query, "as");
  const std::string suggested = as ? as : name;

  const char* cut = QueryValue(query, "cut");
  const bool unended = QueryValue(query, "unended") != nullptr;
  if (cut || unended) {
    AnswerBroken(msg, suggested, content, cut, unended);
    return;
  }

  std::string* body = new std::string(content);
  soup_server_message_set_status(msg, status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Content-Disposition",
                               ("attachment; filename=\"" + suggested + "\"").c_str());
  soup_message_headers_set_content_type(headers, "application/vnd.debian.binary-package", nullptr);
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
  g_bytes_unref(bytes);
}

}  // namespace

void RegisterPackageRoutes(DemoBank& bank) {
  soup_server_add_handler(bank.server, (std::string(kAssistantPath) + "packages/").c_str(),
                          HandlePackage, &bank, nullptr);
}

}  // namespace demobank
