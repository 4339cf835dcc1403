// Test-side enciphering of configuration bodies, in the transfer format the client reads,
// with every part under the test's control (key material, padding, extra bytes).
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace testing_cipher {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A private key from a DER file (PKCS#1 or PKCS#8).
Key LoadKey(const std::string& der_path);

// RSA PKCS#1 v1.5 block of material under key's public half.
std::string WrapMaterial(EVP_PKEY* key, std::string_view material);

// AES-256-CBC of plain with key and IV filled from material as the client does.
// pad=false leaves PKCS#7 padding off (plain must then be a multiple of 16 bytes).
std::string EncipherText(std::string_view material, std::string_view plain, bool pad = true);

// The whole body: Base64 of WrapMaterial || EncipherText.
std::string MakeBody(EVP_PKEY* key, std::string_view material, std::string_view plain);

// Paths of the keys the build generates for tests: the configuration key (PKCS#8), the
// same key as PKCS#1, and an unrelated key.
std::string ConfigKeyPath();
std::string ConfigKeyPkcs1Path();
std::string OtherKeyPath();

}  // namespace testing_cipher
