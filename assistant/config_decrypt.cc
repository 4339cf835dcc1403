#include "assistant/config_decrypt.h"

#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "assistant/qv_base64.h"
#include "shell/deployment_settings.h"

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

// Bytes that held key material are wiped when they go out of scope, whatever the path.
class SecretBytes {
 public:
  explicit SecretBytes(size_t size) : bytes_(size) {}
  ~SecretBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  unsigned char* data() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  void Clear() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

 private:
  std::vector<unsigned char> bytes_;
};

std::unique_ptr<EVP_PKEY, PkeyFree> LoadConfigKey() {
  const auto path = velmora::ReadPathSetting(velmora::setting::kConfigPrivateKey);
  if (!path || path->empty())
    return nullptr;
  std::ifstream in(*path, std::ios::binary);
  if (!in)
    return nullptr;
  std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  const unsigned char* p = der.data();
  // PKCS#1 RSAPrivateKey, or the same key wrapped as PKCS#8 (what "openssl genpkey" writes).
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
  OPENSSL_cleanse(der.data(), der.size());
  if (!key || !EVP_PKEY_is_a(key.get(), "RSA"))
    return nullptr;
  return key;
}

// UTF-8 validity where NUL counts as a character like any other.
bool IsUtf8(std::string_view text) {
  for (;;) {
    const size_t nul = text.find('\0');
    const std::string_view part = text.substr(0, nul);
    if (!g_utf8_validate_len(part.data(), static_cast<gssize>(part.size()), nullptr))
      return false;
    if (nul == std::string_view::npos)
      return true;
    text.remove_prefix(nul + 1);
  }
}

}  // namespace

std::optional<std::string> DecryptConfig(std::string_view body) {
  if (!IsUtf8(body))
    return std::string();
  const std::string blob = QvBase64::decode64(body.substr(0, body.find('\0')));
  if (blob.empty())
    return std::string();
  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());

  // The RSA block carries the key material M. The key objects go as soon as it is out.
  auto key = LoadConfigKey();
  if (!key)
    return std::string();
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> rsa(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!rsa || EVP_PKEY_decrypt_init(rsa.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(rsa.get(), RSA_PKCS1_PADDING) <= 0) {
    return std::string();
  }
  const int key_size = EVP_PKEY_get_size(key.get());
  if (key_size <= 0 || blob.size() < static_cast<size_t>(key_size))
    return std::string();
  const size_t block = static_cast<size_t>(key_size);
  SecretBytes material(block);
  size_t material_size = material.size();
  const bool unwrapped =
      EVP_PKEY_decrypt(rsa.get(), material.data(), &material_size, bytes, block) > 0;
  rsa.reset();
  key.reset();
  // Empty key material would leave the key buffer without a defined byte: no document.
  if (!unwrapped || material_size == 0)
    return std::string();

  return DecipherConfigPayload(
      std::string_view(reinterpret_cast<const char*>(material.data()), material_size),
      std::string_view(blob).substr(block));
}

std::optional<std::string> DecipherConfigPayload(std::string_view material,
                                                 std::string_view cipher) {
  if (material.empty() || cipher.empty())
    return std::string();
  const auto* cipher_text = reinterpret_cast<const unsigned char*>(cipher.data());
  const size_t cipher_size = cipher.size();

  // 64 bytes from M, repeated from its start when M is shorter. Key = bytes 0..31,
  // IV = bytes 0..15.
  SecretBytes key_buffer(64);
  for (size_t i = 0; i < key_buffer.size(); ++i)
    key_buffer.data()[i] = static_cast<unsigned char>(material[i % material.size()]);
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> aes(EVP_CIPHER_CTX_new());
  if (!aes || EVP_DecryptInit_ex(aes.get(), EVP_aes_256_cbc(), nullptr, key_buffer.data(),
                                 key_buffer.data()) != 1) {
    return std::string();
  }
  std::vector<unsigned char> plain(cipher_size + 32);
  int updated = 0, finished = 0;
  // A failed step means a ciphertext that was cut short, broken padding or the wrong key:
  // the text is incomplete or garbage, and is not handed on as a document.
  const bool deciphered = cipher_size <= static_cast<size_t>(INT_MAX) &&
                          EVP_DecryptUpdate(aes.get(), plain.data(), &updated, cipher_text,
                                            static_cast<int>(cipher_size)) == 1 &&
                          EVP_DecryptFinal_ex(aes.get(), plain.data() + updated, &finished) == 1;
  aes.reset();
  key_buffer.Clear();
  if (!deciphered)
    return std::string();

  const auto* start = reinterpret_cast<const char*>(plain.data());
  const size_t produced = static_cast<size_t>(updated) + static_cast<size_t>(finished);
  const size_t length = std::find(start, start + produced, '\0') - start;
  if (!IsUtf8(std::string_view(start, length)))
    return std::nullopt;
  return std::string(start, length);
}
