/*
 * Talks to USB keys through vendor libraries loaded at run time, looking up each function by name
 * just before it is called. The functions share one current library, `m_hDL`: GetKey and
 * getusertype choose it, GetKeyInfo loads a default when there is none, and ChangePIN and
 * SetTokenName use whatever is set. A missing library or function therefore shows up as a null
 * pointer from GetFunc, which callers must check before calling.
 */
#include "assistant/usb_key.h"

#include <dlfcn.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "assistant/file_util.h"
#include "assistant/usb_key_vendor.h"
#include "base/deployment_settings.h"
#include "base/res_path.h"

// The current vendor library, or null when none is chosen. Replacing it changes which vendor's
// code later lookups reach, so function pointers are fetched anew for each operation instead of
// being stored.
void* m_hDL = nullptr;

namespace {

constexpr const char* kSystemFTLibrary = "/usr/local/lib/libFT_Lisket.so";

struct KeyLibrary {
  const char* file;
  int key_type;
};
// The order in which GetKey tries them.
constexpr std::array<KeyLibrary, 3> kKeyLibraries = {{
    {"libHDZBUkeyAPI.so", kKeyTypeHDZB},
    {"libKavro_FT_InterPass3000.so", kKeyTypeFT},
    {"libWDKavro.so", kKeyTypeWD},
}};

// Vendor libraries are never unloaded: a handle that dlopen gives stays valid for the
// process, so m_hDL may be replaced without closing the previous one.
void* LoadLibrary(const std::string& path) {
  // RTLD_LAZY puts off resolving functions until their first call, so a library with an unresolved
  // function can still load.
  return ::dlopen(path.c_str(), RTLD_LAZY);
}

// The cast is unchecked: `Fn` must match the vendor's real signature, because dlsym gives only an
// address.
template <typename Fn>
Fn Func(const char* name) {
  return reinterpret_cast<Fn>(GetFunc(name));
}

std::string TextOf(const char* buffer, size_t size) {
  // strnlen stops at `size`, so a buffer the vendor filled without a terminating zero is still
  // read within its bounds.
  return std::string(buffer, ::strnlen(buffer, size));
}

// The key's serial through GetKeySN into a zeroed serial buffer; nullopt when the function
// is missing or fails.
std::optional<std::array<char, vendor_key::kSerialBufferSize>> KeySerial() {
  auto get_sn = Func<vendor_key::GetKeySNFn>("GetKeySN");
  if (!get_sn)
    return std::nullopt;
  std::array<char, vendor_key::kSerialBufferSize> serial{};
  // The vendor's first output, whatever its kind and size, lands here and is dropped.
  alignas(std::max_align_t) std::array<unsigned char, vendor_key::kKeySNValueSize> value{};
  if (get_sn(value.data(), serial.data()) != 0)
    return std::nullopt;
  // Forces an end to the text, since the serial is later passed to vendor functions as a plain
  // char pointer.
  serial.back() = '\0';
  return serial;
}

}  // namespace

int GetKey() {
  const std::string resources = GetResPath();
  for (const KeyLibrary& library : kKeyLibraries) {
    // The global is set before the probe because Func looks names up through it. When a library
    // matches, it stays current for the calls that follow.
    m_hDL = LoadLibrary(resources + library.file);
    if (!m_hDL)
      continue;
    auto get_key_type = Func<vendor_key::GetKeyTypeFn>("GetKeyType");
    // The unsigned cast turns negative answers into large numbers, so only 0 and 1 count as a key:
    // -1 becomes 4294967295 and the loop goes on. The caller gets the type from the table, not the
    // vendor's number.
    if (get_key_type && static_cast<uint32_t>(get_key_type()) < 2)
      return library.key_type;
  }
  // The last library tried may have loaded without finding a key; clearing the handle keeps later
  // calls from using it.
  m_hDL = nullptr;
  return kKeyTypeNone;
}

void* GetFunc(const char* name) {
  if (!m_hDL || !name)
    return nullptr;
  return ::dlsym(m_hDL, name);
}

int getusertype(int type) {
  // Drops the earlier choice first, so an unknown `type` leaves no library current.
  m_hDL = nullptr;
  for (const KeyLibrary& library : kKeyLibraries) {
    if (library.key_type != type)
      continue;
    m_hDL = LoadLibrary(GetResPath() + library.file);
    // A failed load needs no check of its own: GetFunc gives null for a null handle, and the
    // result is then 0. Unlike GetKey, this returns the vendor's raw answer.
    auto get_key_type = Func<vendor_key::GetKeyTypeFn>("GetKeyType");
    return get_key_type ? get_key_type() : 0;
  }
  return 0;
}

std::optional<std::string> GetKeyInfo(int which) {
  // A library chosen earlier is kept, whichever vendor it belongs to. Otherwise the system-wide
  // copy is preferred to the one in the resources folder, and it stays current after this call.
  if (!m_hDL) {
    const std::string path =
        FindFile(kSystemFTLibrary) ? kSystemFTLibrary : GetResPath() + "libFT_Lisket.so";
    m_hDL = LoadLibrary(path);
    if (!m_hDL)
      return std::nullopt;
  }
  switch (which) {
    case 0: {
      auto inserted = Func<vendor_key::CheckKeyInsertFn>("CheckKeyInsert");
      if (inserted && inserted() == 0)
        return "已插入KEY";
      return std::nullopt;
    }
    case 1: {
      auto check_lock = Func<vendor_key::CheckKeyLockFn>("CheckKeyLock");
      if (!check_lock)
        return std::nullopt;
      auto serial = KeySerial();
      if (!serial)
        return std::nullopt;
      uint8_t unlocked = 1;
      check_lock(serial->data(), &unlocked);
      return unlocked ? "未锁定" : "已锁定";
    }
    case 2: {
      auto check_cert = Func<vendor_key::CheckKeyCertFn>("CheckKeyCert");
      if (!check_cert)
        return std::nullopt;
      auto serial = KeySerial();
      if (!serial)
        return std::nullopt;
      // The vendor's 0 means success here, as in the insertion and environment checks.
      return check_cert(serial->data()) == 0 ? "有效" : "无效";
    }
    case 3: {
      auto check_env = Func<vendor_key::CheckKeyEnvFn>("CheckKeyEnv");
      if (!check_env)
        return std::nullopt;
      return check_env() == 0 ? "完整" : "不完整";
    }
    case 4: {
      auto cert_data = Func<vendor_key::CheckKeyCertDataFn>("CheckKeyCertData");
      if (!cert_data)
        return std::nullopt;
      auto serial = KeySerial();
      if (!serial)
        return std::nullopt;
      std::array<char, vendor_key::kTextBufferSize> data{};
      cert_data(serial->data(), data.data());
      return TextOf(data.data(), data.size());
    }
    case 8: {
      auto drivers = Func<vendor_key::DriversInstalledFn>("DriversInstalled");
      if (!drivers)
        return std::nullopt;
      std::array<char, vendor_key::kTextBufferSize> text{};
      // This function reports the other way round from those returning 0 for success: zero means
      // failure, and the buffer is then ignored.
      if (!drivers(text.data()))
        return std::nullopt;
      return TextOf(text.data(), text.size());
    }
    case 10: {
      if (auto set_name = Func<vendor_key::SetTokenNameFn>("SetTokenName")) {
        const std::string name = velmora::ReadSettingOr(velmora::setting::kTestTokenName, "");
        const std::string password =
            velmora::ReadSettingOr(velmora::setting::kTestTokenPassword, "");
        set_name(name.c_str(), password.c_str());
      }
      // The selector gives nullopt whether or not the function was found and called, so callers
      // cannot read an outcome from it.
      return std::nullopt;
    }
    case 11: {
      if (auto change_pin = Func<vendor_key::ChangePINFn>("ChangePIN")) {
        const std::string old_pin = velmora::ReadSettingOr(velmora::setting::kTestOldPin, "");
        const std::string new_pin = velmora::ReadSettingOr(velmora::setting::kTestNewPin, "");
        std::array<char, vendor_key::kTextBufferSize> output{};
        change_pin(old_pin.c_str(), new_pin.c_str(), output.data());
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<bool> ChangePIN(const std::string& oldpin, const std::string& newpin) {
  auto change_pin = Func<vendor_key::ChangePINFn>("ChangePIN");
  if (!change_pin)
    return std::nullopt;
  std::array<char, vendor_key::kTextBufferSize> output{};
  // Three outcomes reach the caller: nullopt when the function cannot be found, true when the
  // vendor returns 0, false for any other code. The output buffer is there for the vendor to fill
  // and is dropped.
  return change_pin(oldpin.c_str(), newpin.c_str(), output.data()) == 0;
}

std::optional<bool> SetTokenName(const std::string& newname) {
  auto set_name = Func<vendor_key::SetTokenNameFn>("SetTokenName");
  if (!set_name)
    return std::nullopt;
  // As in ChangePIN, a vendor code of 0 becomes true and any other code false.
  return set_name(newname.c_str(), "") == 0;
}
