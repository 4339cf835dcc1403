#include "assistant/config_decrypt.h"

#include <glib.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "assistant/file_util.h"
#include "assistant/qv_base64.h"
#include "base/deployment_settings.h"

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
  explicit SecretBytes(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  ~SecretBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  unsigned char* data() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  void Clear() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

 private:
  std::vector<unsigned char> bytes_;
};

struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* bld) const { OSSL_PARAM_BLD_free(bld); }
};
// The key's numbers are wiped before their copies are freed.
struct ParamFree {
  void operator()(OSSL_PARAM* params) const {
    for (OSSL_PARAM* p = params; p && p->key; ++p)
      OPENSSL_cleanse(p->data, p->data_size);
    OSSL_PARAM_free(params);
  }
};
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct AsnSequenceFree {
  static void WipeAndFree(ASN1_TYPE* field) {
    if (field && field->type == V_ASN1_INTEGER && field->value.integer)
      OPENSSL_cleanse(field->value.integer->data,
                      static_cast<size_t>(field->value.integer->length));
    ASN1_TYPE_free(field);
  }
  void operator()(STACK_OF(ASN1_TYPE) * seq) const { sk_ASN1_TYPE_pop_free(seq, WipeAndFree); }
};
struct Pkcs8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};

// An RSA key from PKCS#1 RSAPrivateKey DER: SEQUENCE { version, n, e, d, p, q, d mod (p-1),
// d mod (q-1), q^-1 mod p }. Built straight from its numbers: OpenSSL's generic decoder
// costs more than the RSA operation's margin at every call.
std::unique_ptr<EVP_PKEY, PkeyFree> RsaKeyFromPkcs1(const unsigned char* der, long size) {
  static constexpr const char* kParams[] = {
      OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,           OSSL_PKEY_PARAM_RSA_D,
      OSSL_PKEY_PARAM_RSA_FACTOR1,   OSSL_PKEY_PARAM_RSA_FACTOR2,     OSSL_PKEY_PARAM_RSA_EXPONENT1,
      OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
  const unsigned char* p = der;
  std::unique_ptr<STACK_OF(ASN1_TYPE), AsnSequenceFree> seq(
      d2i_ASN1_SEQUENCE_ANY(nullptr, &p, size));
  if (!seq || p != der + size || sk_ASN1_TYPE_num(seq.get()) != 9)
    return nullptr;
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  std::vector<std::unique_ptr<BIGNUM, BnFree>> numbers;
  for (int i = 0; i < 9; ++i) {
    const ASN1_TYPE* field = sk_ASN1_TYPE_value(seq.get(), i);
    if (!field || field->type != V_ASN1_INTEGER)
      return nullptr;
    if (i == 0)
      continue;  // version
    numbers.emplace_back(ASN1_INTEGER_to_BN(field->value.integer, nullptr));
    if (!numbers.back() || !bld ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), kParams[i - 1], numbers.back().get()))
      return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) <= 0) {
    return nullptr;
  }
  return std::unique_ptr<EVP_PKEY, PkeyFree>(key);
}

// The configuration key from its deployment setting: a DER file holding the PKCS#1
// RSAPrivateKey, or the same key wrapped as PKCS#8 (what "openssl genpkey" writes).
std::unique_ptr<EVP_PKEY, PkeyFree> LoadConfigKey() {
  const auto path = velmora::ReadPathSetting(velmora::setting::kConfigPrivateKey);
  if (!path || path->empty())
    return nullptr;
  auto file = ReadFileBytes(*path, 1u << 20);
  if (!file || file->empty())
    return nullptr;
  SecretBytes der{std::vector<unsigned char>(file->begin(), file->end())};
  OPENSSL_cleanse(file->data(), file->size());
  const long size = static_cast<long>(der.size());
  const unsigned char* p = der.data();
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Free> info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, size));
  if (!info)
    return RsaKeyFromPkcs1(der.data(), size);
  const ASN1_OBJECT* algorithm = nullptr;
  const unsigned char* inner = nullptr;
  int inner_size = 0;
  if (!PKCS8_pkey_get0(&algorithm, &inner, &inner_size, nullptr, info.get()) ||
      OBJ_obj2nid(algorithm) != NID_rsaEncryption) {
    return nullptr;
  }
  return RsaKeyFromPkcs1(inner, inner_size);
}

// UTF-8 validity where NUL counts as a character like any other. ASCII runs, which are
// nearly all of a document and all of its Base64 text, are passed eight bytes at a time.
bool IsUtf8(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  for (;;) {
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof(word));
      if (word & 0x8080808080808080ull)
        break;
      p += 8;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80)
      ++p;
    if (p == end)
      return true;
    // A multi-byte sequence starts at p: GLib checks up to the next NUL, which it refuses.
    const char* nul = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
    const char* stop = nul ? nul : end;
    if (!g_utf8_validate_len(p, static_cast<gssize>(stop - p), nullptr))
      return false;
    if (!nul)
      return true;
    p = nul + 1;
  }
}

// Deciphers size bytes of AES-256-CBC ciphertext in place, with the key buffer filled
// from material. The plaintext's length, or nullopt when it does not decipher.
std::optional<size_t> DecipherInPlace(std::string_view material, unsigned char* data, size_t size) {
  if (material.empty() || size == 0 || size > static_cast<size_t>(INT_MAX))
    return std::nullopt;
  // 64 bytes from M, repeated from its start when M is shorter. Key = bytes 0..31,
  // IV = bytes 0..15.
  SecretBytes key_buffer(64);
  for (size_t i = 0; i < key_buffer.size(); ++i)
    key_buffer.data()[i] = static_cast<unsigned char>(material[i % material.size()]);
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> aes(EVP_CIPHER_CTX_new());
  if (!aes || EVP_DecryptInit_ex(aes.get(), EVP_aes_256_cbc(), nullptr, key_buffer.data(),
                                 key_buffer.data()) != 1) {
    return std::nullopt;
  }
  key_buffer.Clear();
  // The plaintext is never longer than the ciphertext and is written over it.
  int updated = 0, finished = 0;
  // A failed step means a ciphertext that was cut short, broken padding or the wrong key:
  // the text is incomplete or garbage, and is not handed on as a document.
  if (EVP_DecryptUpdate(aes.get(), data, &updated, data, static_cast<int>(size)) != 1 ||
      EVP_DecryptFinal_ex(aes.get(), data + updated, &finished) != 1) {
    return std::nullopt;
  }
  return static_cast<size_t>(updated) + static_cast<size_t>(finished);
}

// The length of the text in bytes up to its first NUL (all of it without one), or
// nullopt when that text is not UTF-8: one pass, eight ASCII bytes at a time.
std::optional<size_t> TextLength(const char* text, size_t size) {
  constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  size_t pos = 0;
  for (; pos + 8 <= size; pos += 8) {
    uint64_t word;
    std::memcpy(&word, text + pos, sizeof(word));
    if ((word & kHigh) | ((word - kLow) & ~word & kHigh))
      break;  // a byte above 0x7F or a NUL in this word
  }
  while (pos < size && text[pos] != '\0' && static_cast<unsigned char>(text[pos]) < 0x80)
    ++pos;
  const char* nul = static_cast<const char*>(std::memchr(text + pos, '\0', size - pos));
  const size_t length = nul ? static_cast<size_t>(nul - text) : size;
  if (!g_utf8_validate_len(text + pos, static_cast<gssize>(length - pos), nullptr))
    return std::nullopt;
  return length;
}

// The document in text[start, start + size): cut at its first NUL, moved to the front of
// text, which becomes the result. nullopt when it is not UTF-8.
std::optional<std::string> TakeDocument(std::string&& text, size_t start, size_t size) {
  const auto length = TextLength(text.data() + start, size);
  if (!length)
    return std::nullopt;
  text.erase(0, start);
  text.resize(*length);
  return std::move(text);
}

// The Base64 text of a body (up to its first NUL) decoded; nullopt when the body is not
// UTF-8. The body's leading whole groups of alphabet characters, nearly all of it, are
// decoded in the same pass that shows them to be ASCII without a NUL.
std::optional<std::string> DecodeBody(std::string_view body) {
  std::string blob;
  blob.resize((body.size() + 3) / 4 * 3);
  const size_t taken = qv_base64_internal::DecodeWholeGroups(body, blob.data());
  std::string_view rest = body.substr(taken);
  if (!IsUtf8(rest))
    return std::nullopt;
  rest = rest.substr(0, rest.find('\0'));
  const std::string tail = QvBase64::decode64(rest);
  const size_t head = taken / 4 * 3;
  std::memcpy(blob.data() + head, tail.data(), tail.size());
  blob.resize(head + tail.size());
  return blob;
}

}  // namespace

std::optional<std::string> DecryptConfig(std::string_view body) {
  auto decoded = DecodeBody(body);
  if (!decoded || decoded->empty())
    return std::string();
  std::string& blob = *decoded;
  auto* bytes = reinterpret_cast<unsigned char*>(blob.data());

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

  // C is deciphered where it was decoded, behind the RSA block.
  const auto produced = DecipherInPlace(
      std::string_view(reinterpret_cast<const char*>(material.data()), material_size),
      bytes + block, blob.size() - block);
  material.Clear();
  if (!produced)
    return std::string();
  return TakeDocument(std::move(blob), block, *produced);
}

std::optional<std::string> DecipherConfigPayload(std::string_view material,
                                                 std::string_view cipher) {
  if (material.empty() || cipher.empty())
    return std::string();
  std::string text(cipher);
  const auto produced =
      DecipherInPlace(material, reinterpret_cast<unsigned char*>(text.data()), text.size());
  if (!produced)
    return std::string();
  return TakeDocument(std::move(text), 0, *produced);
}
