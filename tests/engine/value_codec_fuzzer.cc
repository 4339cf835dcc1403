// Process messages as a web process (possibly a compromised one) may send them: any bytes
// read as a message of any type must decode safely or be refused.
#include <glib.h>

#include <cstddef>
#include <cstdint>

#include "engine/value_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  for (const char* type : {"(sav)", "((ay)av)", "av"}) {
    GVariant* variant =
        g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(type), bytes, FALSE));
    CefString name;
    CefRefPtr<CefListValue> list = CefListValue::Create();
    if (!g_variant_is_of_type(variant, G_VARIANT_TYPE("av")))
      engine::DecodeMessage(variant, name, list);
    else
      engine::DecodeList(variant, list);
    // What decoded must encode again.
    GVariant* again = g_variant_ref_sink(engine::EncodeList(list));
    g_variant_unref(again);
    g_variant_unref(variant);
  }
  g_bytes_unref(bytes);
  return 0;
}
