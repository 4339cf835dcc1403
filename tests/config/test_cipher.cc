/*
 * Builds the enciphered bodies and loads the keys for them with OpenSSL. MakeBody runs two
 * independent steps over the same material: WrapMaterial encrypts it under the RSA key, and
 * EncipherText fills the AES key and IV from it. The RSA block comes first and has the key's fixed
 * length, which marks where the AES part starts. No state is kept between calls.
 */
#include "tests/config/test_cipher.h"

#include <openssl/rsa.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "assistant/qv_base64.h"

namespace testing_cipher {

namespace {
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
}  // namespace

Key LoadKey(const std::string& der_path) {
  std::ifstream in(der_path, std::ios::binary);
  std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  // The parser moves the pointer it is given, so it gets a copy; bytes it can't parse give a null
  // Key.
  const unsigned char* p = der.data();
  return Key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
}

std::string WrapMaterial(EVP_PKEY* key, std::string_view material) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
    return {};
  }
  // Goes in as the room in out and comes back as the length written.
  size_t size = static_cast<size_t>(EVP_PKEY_get_size(key));
  std::string out(size, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size,
                       reinterpret_cast<const unsigned char*>(material.data()),
                       material.size()) <= 0) {
    return {};
  }
  out.resize(size);
  return out;
}

std::string EncipherText(std::string_view material, std::string_view plain, bool pad) {
  unsigned char buffer[64];
  // Material is repeated to fill the buffer: "abc" gives "abcabc...". AES-256 takes the first 32
  // bytes as key and CBC the first 16 as IV.
  for (size_t i = 0; i < sizeof(buffer); ++i)
    buffer[i] = material.empty() ? 0 : static_cast<unsigned char>(material[i % material.size()]);
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, buffer, buffer);
  EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0);
  // Padding adds 1 to 16 bytes, so 32 spare are enough: 16 plain bytes give 32 with padding and 16
  // without.
  std::string out(plain.size() + 32, '\0');
  int n = 0, m = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EVP_EncryptUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx.get(), o + n, &m);
  out.resize(static_cast<size_t>(n + m));
  return out;
}

std::string MakeBody(EVP_PKEY* key, std::string_view material, std::string_view plain) {
  return QvBase64::encode64(WrapMaterial(key, material) + EncipherText(material, plain));
}

std::string ConfigKeyPath() {
  return VELMORA_TEST_KEYS "/config_key.der";
}
std::string ConfigKeyPkcs1Path() {
  return VELMORA_TEST_KEYS "/config_key_pkcs1.der";
}
std::string OtherKeyPath() {
  return VELMORA_TEST_KEYS "/other_key.der";
}

}  // namespace testing_cipher
