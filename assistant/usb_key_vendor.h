// The C interface of the USB-key vendor libraries, as the assistant calls it.
//
// Each vendor ships one shared library exporting these functions under these names; the
// assistant looks each one up by name in the library it has loaded. Texts are
// NUL-terminated UTF-8. The buffer sizes are the ones the assistant hands over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendor_key {

inline constexpr size_t kSerialBufferSize = 512;
inline constexpr size_t kTextBufferSize = 256;
// GetKeySN's first output is a value of the vendor's own kind (a length, a handle, a small
// structure), which the assistant ignores. It reserves an area of this size for it, aligned
// for any scalar, so that no vendor value reaches the serial or anything else.
inline constexpr size_t kKeySNValueSize = 256;
// DriversInstalled gets a text buffer whose first bytes up to this size are zeroed.
inline constexpr size_t kDriversZeroedPrefix = 64;

extern "C" {
// The key family's own answer; the library is accepted when it is 0 or 1.
using GetKeyTypeFn = int32_t (*)();
// 0 when a key is inserted.
using CheckKeyInsertFn = int64_t (*)();
// 0 when `serial` (kSerialBufferSize bytes) holds the key's serial; `value` (kKeySNValueSize
// bytes) receives the vendor's own output, which the assistant ignores.
using GetKeySNFn = int32_t (*)(void* value, char* serial);
// `unlocked` comes preset to 1; non-zero afterwards when the key is not locked.
using CheckKeyLockFn = void (*)(const char* serial, uint8_t* unlocked);
// 0 when the key's certificate is valid.
using CheckKeyCertFn = int32_t (*)(const char* serial);
// 0 when the key's environment is complete.
using CheckKeyEnvFn = int64_t (*)();
// Writes the certificate data as text into `data` (kTextBufferSize bytes, zeroed).
using CheckKeyCertDataFn = void (*)(const char* serial, char* data);
// true when `text` (kTextBufferSize bytes) holds a text about the drivers to report.
using DriversInstalledFn = bool (*)(char* text);
// 0 when the PIN was changed; `output` (kTextBufferSize bytes) is the vendor's own.
using ChangePINFn = int32_t (*)(const char* old_pin, const char* new_pin, char* output);
// 0 when the token name was set.
using SetTokenNameFn = int32_t (*)(const char* name, const char* password);
}

}  // namespace vendor_key
