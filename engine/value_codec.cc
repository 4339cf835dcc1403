#include "engine/value_codec.h"

#include <string>

namespace engine {
namespace {

GVariant* EncodeDictionary(CefRefPtr<CefDictionaryValue> dictionary, int depth);
GVariant* EncodeListAt(CefRefPtr<CefListValue> list, int depth);

GVariant* EncodeValue(CefRefPtr<CefValue> value, int depth) {
  if (!value)
    return g_variant_new_tuple(nullptr, 0);
  switch (value->GetType()) {
    case VTYPE_BOOL:
      return g_variant_new_boolean(value->GetBool());
    case VTYPE_INT:
      return g_variant_new_int32(value->GetInt());
    case VTYPE_DOUBLE:
      return g_variant_new_double(value->GetDouble());
    case VTYPE_STRING:
      return g_variant_new_string(value->GetString().ToString().c_str());
    case VTYPE_BINARY: {
      CefRefPtr<CefBinaryValue> binary = value->GetBinary();
      size_t size = binary ? binary->GetSize() : 0;
      std::string bytes(size, '\0');
      if (size)
        binary->GetData(bytes.data(), size, 0);
      return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), size, 1);
    }
    case VTYPE_DICTIONARY:
      if (depth < kMaxValueDepth)
        return EncodeDictionary(value->GetDictionary(), depth + 1);
      break;
    case VTYPE_LIST:
      if (depth < kMaxValueDepth)
        return EncodeListAt(value->GetList(), depth + 1);
      break;
    default:
      break;
  }
  return g_variant_new_tuple(nullptr, 0);
}

GVariant* EncodeListAt(CefRefPtr<CefListValue> list, int depth) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  size_t size = list ? list->GetSize() : 0;
  for (size_t i = 0; i < size; ++i)
    g_variant_builder_add(&builder, "v", EncodeValue(list->GetValue(i), depth));
  return g_variant_builder_end(&builder);
}

GVariant* EncodeDictionary(CefRefPtr<CefDictionaryValue> dictionary, int depth) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  CefDictionaryValue::KeyList keys;
  if (dictionary)
    dictionary->GetKeys(keys);
  for (const CefString& key : keys) {
    g_variant_builder_add(&builder, "{sv}", key.ToString().c_str(),
                          EncodeValue(dictionary->GetValue(key), depth));
  }
  return g_variant_builder_end(&builder);
}

void DecodeListInto(GVariant* variant, CefRefPtr<CefListValue> list, int depth);
void DecodeDictionaryInto(GVariant* variant, CefRefPtr<CefDictionaryValue> dictionary, int depth);

// Stores one decoded value through the setter for its type.
template <class Target, class Key>
void StoreValue(GVariant* value, Target target, const Key& key, int depth) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    target->SetBool(key, g_variant_get_boolean(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
    target->SetInt(key, g_variant_get_int32(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
    target->SetDouble(key, g_variant_get_double(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    target->SetString(key, CefString(g_variant_get_string(value, nullptr)));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) {
    gsize size = 0;
    const void* data = g_variant_get_fixed_array(value, &size, 1);
    target->SetBinary(key, CefBinaryValue::Create(size ? data : "", size));
  } else if (depth < kMaxValueDepth && g_variant_is_of_type(value, G_VARIANT_TYPE_VARDICT)) {
    CefRefPtr<CefDictionaryValue> nested = CefDictionaryValue::Create();
    DecodeDictionaryInto(value, nested, depth + 1);
    target->SetDictionary(key, nested);
  } else if (depth < kMaxValueDepth && g_variant_is_of_type(value, G_VARIANT_TYPE("av"))) {
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    DecodeListInto(value, nested, depth + 1);
    target->SetList(key, nested);
  } else {
    target->SetNull(key);
  }
}

void DecodeListInto(GVariant* variant, CefRefPtr<CefListValue> list, int depth) {
  gsize count = g_variant_n_children(variant);
  list->SetSize(count);
  for (gsize i = 0; i < count; ++i) {
    GVariant* boxed = g_variant_get_child_value(variant, i);
    GVariant* value = g_variant_get_variant(boxed);
    StoreValue(value, list, static_cast<size_t>(i), depth);
    g_variant_unref(value);
    g_variant_unref(boxed);
  }
}

void DecodeDictionaryInto(GVariant* variant, CefRefPtr<CefDictionaryValue> dictionary, int depth) {
  GVariantIter iter;
  g_variant_iter_init(&iter, variant);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    StoreValue(value, dictionary, CefString(key), depth);
    g_variant_unref(value);
  }
}

}  // namespace

GVariant* EncodeList(CefRefPtr<CefListValue> list) {
  return EncodeListAt(list, 0);
}

bool DecodeList(GVariant* variant, CefRefPtr<CefListValue> list) {
  if (!variant || !list || !g_variant_is_of_type(variant, G_VARIANT_TYPE("av")))
    return false;
  list->Clear();
  DecodeListInto(variant, list, 0);
  return true;
}

GVariant* EncodeMessage(const CefString& name, CefRefPtr<CefListValue> arguments) {
  GVariant* children[] = {g_variant_new_string(name.ToString().c_str()), EncodeList(arguments)};
  return g_variant_new_tuple(children, 2);
}

bool DecodeMessage(GVariant* variant, CefString& name, CefRefPtr<CefListValue> arguments) {
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(sav)")))
    return false;
  GVariant* name_variant = g_variant_get_child_value(variant, 0);
  GVariant* list_variant = g_variant_get_child_value(variant, 1);
  name = CefString(g_variant_get_string(name_variant, nullptr));
  bool ok = DecodeList(list_variant, arguments);
  g_variant_unref(name_variant);
  g_variant_unref(list_variant);
  return ok;
}

}  // namespace engine
