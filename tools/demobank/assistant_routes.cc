// The assistant server under kAssistantPath.
//
//   GET getXML4   the configuration document (data/config.xml), enciphered for the client's
//                 configuration key: Base64 of an RSA-4096 PKCS#1 v1.5 block carrying fresh
//                 AES key material, then the AES-256-CBC ciphertext of the document. Only
//                 for a request whose "X-GW-APP-ID" is the client's gateway id; suggested
//                 file name "getXML4.txt".
//   POST maccollect | deviceinfo | behaviorlog2   a device report from the assistant page;
//                 recorded as the event "report: <name> <body>" (no gateway header needed:
//                 the page sends it)
//   POST behaviorlog2 with the form "data=<JSON>&token=<token>&plain=<text>"   the client's
//                 close report: the token must be the settings' report_token (else 403 and
//                 "report: behaviorlog2 refused (token)"); recorded as
//                 "report: behaviorlog2 data=<JSON>&token=(report token)&plain=<text>", so
//                 the token never reaches the log, followed by "report headers: behaviorlog2
//                 <request header names, lower case, sorted>"
//   GET __variant/<kind>/getXML4   the same address shape, answering the ways a server can
//                 go wrong, for tests: garbage, truncated, html, empty, huge, never,
//                 redirect (to the real getXML4), wrongname (good body, other file name).
//
// The client's settings file (--settings) gives the gateway id and the private key (a DER
// file); the public half used here is derived from it. The document comes from the folder
// $VELMORA_DEMOBANK_DATA, else the data folder beside this source file.
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/deployment_settings.h"
#include "tools/demobank/demo_bank.h"

namespace demobank {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<std::string> ReadFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// The document enciphered for the client's key, or nullopt when the key is unusable.
std::optional<std::string> Encipher(const std::string& document) {
  const auto key_path = velmora::ReadPathSetting(velmora::setting::kConfigPrivateKey);
  const auto der = key_path ? ReadFile(*key_path) : std::nullopt;
  if (!der)
    return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der->size())));
  if (!key)
    return std::nullopt;

  // Fresh key material for every answer; 48 bytes fill the 64-byte buffer as M, M[0..16].
  unsigned char material[48];
  if (RAND_bytes(material, sizeof(material)) != 1)
    return std::nullopt;
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> rsa(EVP_PKEY_CTX_new(key.get(), nullptr));
  size_t block_size = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
  std::string block(block_size, '\0');
  if (!rsa || EVP_PKEY_encrypt_init(rsa.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(rsa.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_encrypt(rsa.get(), reinterpret_cast<unsigned char*>(block.data()), &block_size,
                       material, sizeof(material)) <= 0) {
    return std::nullopt;
  }
  block.resize(block_size);

  unsigned char buffer[64];
  for (size_t i = 0; i < sizeof(buffer); ++i)
    buffer[i] = material[i % sizeof(material)];
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> aes(EVP_CIPHER_CTX_new());
  std::string cipher(document.size() + 32, '\0');
  int n = 0, m = 0;
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  const bool ok =
      aes && EVP_EncryptInit_ex(aes.get(), EVP_aes_256_cbc(), nullptr, buffer, buffer) == 1 &&
      EVP_EncryptUpdate(aes.get(), out, &n, reinterpret_cast<const unsigned char*>(document.data()),
                        static_cast<int>(document.size())) == 1 &&
      EVP_EncryptFinal_ex(aes.get(), out + n, &m) == 1;
  OPENSSL_cleanse(buffer, sizeof(buffer));
  OPENSSL_cleanse(material, sizeof(material));
  if (!ok)
    return std::nullopt;
  cipher.resize(static_cast<size_t>(n + m));
  return Base64(block + cipher);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

void Answer(SoupServerMessage* msg,
            guint status,
            const char* type,
            std::string body,
            const char* file_name = nullptr) {
  soup_server_message_set_status(msg, status, nullptr);
  if (file_name) {
    soup_message_headers_replace(
        soup_server_message_get_response_headers(msg), "Content-Disposition",
        (std::string("attachment; filename=\"") + file_name + "\"").c_str());
  }
  soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

// The enciphered configuration, or an error answer; nullopt when it has been answered.
std::optional<std::string> ConfigBody(DemoBank& bank, SoupServerMessage* msg) {
  const auto document = ReadFile(DataFolder() + "/config.xml");
  if (!document) {
    Answer(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR, "text/plain", "no configuration document\n");
    return std::nullopt;
  }
  std::string text = *document;
  std::string base = bank.base_url;  // ends in "/"
  ReplaceAll(text, "{assistant}", base.substr(0, base.size() - 1) + kAssistantPath);
  ReplaceAll(text, "{base}", base);
  auto body = Encipher(text);
  if (!body)
    Answer(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR, "text/plain", "configuration key unusable\n");
  return body;
}

// The client's close report, "data=...&token=...&plain=..." as it stands (not URL-encoded;
// the event text may hold any character, so the token and plain fields are the last ones).
void HandleCloseReport(DemoBank& bank, SoupServerMessage* msg, const std::string& body) {
  const size_t plain = body.rfind("&plain=");
  const size_t token = plain == std::string::npos ? plain : body.rfind("&token=", plain);
  const auto expected = velmora::ReadSetting(velmora::setting::kReportToken);
  if (token == std::string::npos || !expected || expected->empty() ||
      body.compare(token + 7, plain - token - 7, *expected) != 0) {
    bank.Record("report: behaviorlog2 refused (token)");
    Answer(msg, SOUP_STATUS_FORBIDDEN, "application/json", "{\"code\":\"1\",\"msg\":\"token\"}");
    return;
  }
  bank.Record("report: behaviorlog2 " + body.substr(0, token) + "&token=(report token)" +
              body.substr(plain));
  std::vector<std::string> names;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(msg));
  const char* header = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &header, &value)) {
    std::string lower = header;
    for (char& c : lower)
      c = g_ascii_tolower(c);
    names.push_back(lower);
  }
  std::sort(names.begin(), names.end());
  std::string line = "report headers: behaviorlog2";
  for (const std::string& n : names)
    line += " " + n;
  bank.Record(line);
  Answer(msg, SOUP_STATUS_OK, "application/json", "{\"code\":\"0\",\"msg\":\"closed\"}");
}

// The device reports that the assistant's page sends: recorded as "report: NAME BODY".
// The page is a local page of another origin, so any origin may send.
void HandleReport(DemoBank& bank, SoupServerMessage* msg, const std::string& name) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_replace(headers, "Access-Control-Allow-Headers", "Content-Type");
  soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
  const std::string method = soup_server_message_get_method(msg);
  if (method == "OPTIONS") {
    Answer(msg, SOUP_STATUS_NO_CONTENT, "text/plain", "");
    return;
  }
  if (method != SOUP_METHOD_POST) {
    Answer(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "POST only\n");
    return;
  }
  SoupMessageBody* request = soup_server_message_get_request_body(msg);
  GBytes* bytes = soup_message_body_flatten(request);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string body(data ? data : "", size);
  g_bytes_unref(bytes);
  if (name == "behaviorlog2" && body.rfind("data=", 0) == 0) {
    HandleCloseReport(bank, msg, body);
    return;
  }
  bank.Record("report: " + name + " " + body);
  Answer(msg, SOUP_STATUS_OK, "application/json", "{\"code\":\"0\"}");
}

void HandleAssistant(SoupServer*,
                     SoupServerMessage* msg,
                     const char* path_text,
                     GHashTable*,
                     gpointer data) {
  auto& bank = *static_cast<DemoBank*>(data);
  std::string path = path_text;
  path.erase(0, std::string(kAssistantPath).size());
  if (path == "maccollect" || path == "deviceinfo" || path == "behaviorlog2") {
    HandleReport(bank, msg, path);
    return;
  }
  if (soup_server_message_get_method(msg) != std::string(SOUP_METHOD_GET)) {
    Answer(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "GET only\n");
    return;
  }
  const char* gateway =
      soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "X-GW-APP-ID");
  const auto expected = velmora::ReadSetting(velmora::setting::kGatewayId);
  if (!gateway || !expected || expected->empty() || *expected != gateway) {
    bank.Record("assistant: refused " + path + " (gateway)");
    Answer(msg, SOUP_STATUS_FORBIDDEN, "text/plain", "unknown gateway application\n");
    return;
  }

  std::string kind = "real";
  if (path.rfind("__variant/", 0) == 0) {
    const size_t slash = path.find('/', 10);
    if (slash == std::string::npos) {
      Answer(msg, SOUP_STATUS_NOT_FOUND, "text/plain", "not found\n");
      return;
    }
    kind = path.substr(10, slash - 10);
    path.erase(0, slash + 1);
  }
  if (path != "getXML4") {
    Answer(msg, SOUP_STATUS_NOT_FOUND, "text/plain", "not found\n");
    return;
  }
  bank.Record("assistant: getXML4 " + kind);

  if (kind == "never") {
    soup_server_message_pause(msg);  // the client's time-out ends it
    return;
  }
  if (kind == "redirect") {
    soup_server_message_set_redirect(msg, SOUP_STATUS_FOUND,
                                     (std::string(kAssistantPath) + "getXML4").c_str());
    return;
  }
  if (kind == "garbage") {
    Answer(msg, SOUP_STATUS_OK, "text/plain", "c29tZSBnYXJiYWdlIHRoYXQgaXMgbm90IGEgY29uZmln\n",
           "getXML4.txt");
    return;
  }
  if (kind == "html") {
    Answer(msg, SOUP_STATUS_BAD_GATEWAY, "text/html",
           "<html><head><title>502</title></head><body>Bad Gateway</body></html>\n");
    return;
  }
  if (kind == "empty") {
    Answer(msg, SOUP_STATUS_OK, "text/plain", "", "getXML4.txt");
    return;
  }
  if (kind == "huge") {
    std::string body(48u << 20, 'A');
    Answer(msg, SOUP_STATUS_OK, "text/plain", std::move(body), "getXML4.txt");
    return;
  }
  auto body = ConfigBody(bank, msg);
  if (!body)
    return;
  if (kind == "truncated")
    body->resize(body->size() * 2 / 3);
  Answer(msg, SOUP_STATUS_OK, "text/plain", std::move(*body),
         kind == "wrongname" ? "other.txt" : "getXML4.txt");
}

}  // namespace

std::string DataFolder() {
  if (const char* dir = std::getenv("VELMORA_DEMOBANK_DATA"); dir && *dir)
    return dir;
  return VELMORA_DEMOBANK_SHIPPED_DATA;
}

void RegisterAssistantRoutes(DemoBank& bank) {
  // The demo bank reads the client's own settings: its gateway id and configuration key.
  if (!bank.settings_file.empty())
    setenv("VELMORA_SETTINGS", bank.settings_file.c_str(), 1);
  soup_server_add_handler(bank.server, kAssistantPath, HandleAssistant, &bank, nullptr);
}

}  // namespace demobank
