// Deciphering of the configuration that the bank's assistant server sends.
//
// The body is Base64 text of K || C: K is one RSA block (the size of the configuration key,
// PKCS#1 v1.5 padding) carrying key material M, C is AES-256-CBC ciphertext with PKCS#7
// padding. A 64-byte buffer is filled from M (M repeated when shorter, its first 64 bytes
// when longer); the AES key is the buffer's first 32 bytes and the IV its first 16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The document text of an enciphered body. The private key is read afresh at every call
// from the deployment setting "config_private_key" (a DER file). Empty text for a body
// that is not UTF-8, decodes to nothing, is shorter than one key block, has nothing after
// it, does not decipher under the key (wrong key, broken RSA or AES padding, a truncated
// ciphertext) or carries empty key material, and when the key cannot be loaded. nullopt
// when the plaintext, cut at its first NUL byte, is not UTF-8 text.
std::optional<std::string> DecryptConfig(std::string_view body);

// The AES half of DecryptConfig: C deciphered with the key buffer filled from material M,
// cut at its first NUL. Empty text for empty M or C and for a ciphertext that does not
// decipher; nullopt when the text is not UTF-8.
std::optional<std::string> DecipherConfigPayload(std::string_view material,
                                                 std::string_view cipher);
