/*
 * Turns lists, dictionaries and single values into GVariant trees for a message between processes,
 * and rebuilds them on the other side. Encoding descends from the message to its argument list and
 * then recurses through one function that picks the GVariant type of each value; decoding mirrors
 * it, with one function that picks the setter from the type it finds. Both directions count
 * nesting from zero at the argument list and stop at the same limit. Encoders hand back floating
 * references that the enclosing container takes over, while decoders release each child reference
 * they fetch.
 */
#include "engine/value_codec.h"

#include <string>
#include <string_view>
#include <utility>

namespace engine {
namespace {

// A text with U+0000 in it: its UTF-8 bytes, length included, in a one-field tuple.
const GVariantType* TextBytesType() {
  return G_VARIANT_TYPE("(ay)");
}

// A text value, every character kept: "s" when it holds no U+0000, else "(ay)".
GVariant* EncodeText(const CefString& text) {
  // Heap-allocated because the variant built at the end may outlive this call; its destroy
  // callback deletes the string. The byte path copies the data into the variant, so it deletes the
  // string itself.
  auto* utf8 = new std::string(text.ToString());
  // A GVariant string ends at its first zero byte, so a text such as "a", U+0000, "b" would lose
  // its tail as "s". As "(ay)" it travels as three bytes, 61 00 62 in hex.
  if (utf8->find('\0') != std::string::npos) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, utf8->data(), utf8->size(), 1);
    delete utf8;
    return g_variant_new_tuple(&bytes, 1);
  }
  // Valid UTF-8 made just now and free of U+0000, with its terminator: the variant takes
  // the buffer as it is, without a copy or a second check.
  return g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, utf8->c_str(), utf8->size() + 1, TRUE,
      [](gpointer data) { delete static_cast<std::string*>(data); }, utf8);
}

// The UTF-8 text of an "s" or "(ay)" value, valid while the value lives; false for any
// other type.
bool DecodeText(GVariant* value, std::string_view& text) {
  // The length reported for an "s" leaves out the terminator, so the view covers the characters
  // alone.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    gsize length = 0;
    const gchar* data = g_variant_get_string(value, &length);
    text = std::string_view(data, length);
    return true;
  }
  if (g_variant_is_of_type(value, TextBytesType())) {
    // The child's bytes are the parent's: they stay valid after the child reference goes.
    GVariant* bytes = g_variant_get_child_value(value, 0);
    gsize length = 0;
    const void* data = g_variant_get_fixed_array(bytes, &length, 1);
    // GLib returns a null pointer for an empty array, so an empty text gets a view of a literal
    // instead.
    text = std::string_view(length ? static_cast<const char*>(data) : "", length);
    g_variant_unref(bytes);
    return true;
  }
  // The caller's text is left as it was.
  return false;
}

// Declared ahead because EncodeValue and the two container encoders call each other.
GVariant* EncodeDictionary(CefRefPtr<CefDictionaryValue> dictionary, int depth);
GVariant* EncodeListAt(CefRefPtr<CefListValue> list, int depth);

// Yields the unit tuple "()" for a missing value, for a type without a case, and for a container
// past the depth limit. A result is therefore always present, and the position in the list or the
// key in the dictionary is kept.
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
      return EncodeText(value->GetString());
    case VTYPE_BINARY: {
      CefRefPtr<CefBinaryValue> binary = value->GetBinary();
      // A missing binary is sent as an empty byte array, not as null.
      size_t size = binary ? binary->GetSize() : 0;
      std::string bytes(size, '\0');
      if (size)
        binary->GetData(bytes.data(), size, 0);
      // The bytes are copied into the variant, so the local buffer may go when the case ends.
      return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), size, 1);
    }
    case VTYPE_DICTIONARY:
      // The outermost argument list has depth 0, so a container directly inside it is encoded at
      // depth 1. One met while encoding at depth 63 still gets depth 64; one met at depth 64
      // becomes null.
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
  // The element type is fixed up front, so an empty or null list still closes as a valid "av".
  // Each element is boxed in a variant because the elements of a GVariant array must share one
  // type.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  size_t size = list ? list->GetSize() : 0;
  for (size_t i = 0; i < size; ++i) {
    // A text is read straight from the list, without a copy of the value first.
    GVariant* value = list->GetType(i) == VTYPE_STRING ? EncodeText(list->GetString(i))
                                                        : EncodeValue(list->GetValue(i), depth);
    g_variant_builder_add_value(&builder, g_variant_new_variant(value));
  }
  return g_variant_builder_end(&builder);
}

// "a{sv}", or "a(ayv)" when a key holds U+0000.
GVariant* EncodeDictionary(CefRefPtr<CefDictionaryValue> dictionary, int depth) {
  // Stays empty for a null dictionary, which is then encoded as an empty "a{sv}".
  CefDictionaryValue::KeyList keys;
  if (dictionary)
    dictionary->GetKeys(keys);
  // One key with U+0000 changes the form of the whole dictionary, since all entries of an array
  // have the same type. With the keys "a" and "b", U+0000, "c", both travel as bytes.
  bool plain_keys = true;
  for (const CefString& key : keys)
    plain_keys = plain_keys && key.ToString16().find(u'\0') == std::u16string::npos;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, plain_keys ? G_VARIANT_TYPE_VARDICT : G_VARIANT_TYPE("a(ayv)"));
  for (const CefString& key : keys) {
    GVariant* value = g_variant_new_variant(EncodeValue(dictionary->GetValue(key), depth));
    if (plain_keys) {
      // No key holds U+0000 here, so EncodeText gives an "s". That matters because the key of a
      // GVariant dictionary entry must be a basic type, which "(ay)" is not; the other branch uses
      // plain tuples for that reason.
      g_variant_builder_add_value(&builder, g_variant_new_dict_entry(EncodeText(key), value));
    } else {
      const std::string utf8 = key.ToString();
      GVariant* fields[] = {
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, utf8.data(), utf8.size(), 1), value};
      g_variant_builder_add_value(&builder, g_variant_new_tuple(fields, 2));
    }
  }
  return g_variant_builder_end(&builder);
}

void DecodeListInto(GVariant* variant, CefRefPtr<CefListValue> list, int depth);
void DecodeDictionaryInto(GVariant* variant, CefRefPtr<CefDictionaryValue> dictionary, int depth);

// Stores one decoded value through the setter for its type.
template <class Target, class Key>
void StoreValue(GVariant* value, Target target, const Key& key, int depth) {
  // The same code serves lists, keyed by index, and dictionaries, keyed by text. The tested types
  // do not overlap: "(ay)" is a text and a bare "ay" is binary. Anything that matches no branch,
  // including a container at the depth limit, ends as null.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    target->SetBool(key, g_variant_get_boolean(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
    target->SetInt(key, g_variant_get_int32(value));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
    target->SetDouble(key, g_variant_get_double(value));
  } else if (std::string_view text; DecodeText(value, text)) {
    target->SetString(key, CefString(text));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) {
    gsize size = 0;
    const void* data = g_variant_get_fixed_array(value, &size, 1);
    target->SetBinary(key, CefBinaryValue::Create(size ? data : "", size));
  } else if (depth < kMaxValueDepth && (g_variant_is_of_type(value, G_VARIANT_TYPE_VARDICT) ||
                                         g_variant_is_of_type(value, G_VARIANT_TYPE("a(ayv)")))) {
    // Filled completely before it is handed to the target, so nothing here depends on whether the
    // setter copies it or takes it over.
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
  // Sized once for all children; StoreValue then sets each index, with null where a value cannot
  // be represented.
  list->SetSize(count);
  for (gsize i = 0; i < count; ++i) {
    GVariant* boxed = g_variant_get_child_value(variant, i);
    GVariant* value = g_variant_get_variant(boxed);
    StoreValue(value, list, static_cast<size_t>(i), depth);
    g_variant_unref(value);
    g_variant_unref(boxed);
  }
}

// Entries of an "a{sv}" or "a(ayv)" dictionary: a key text, then a boxed value.
void DecodeDictionaryInto(GVariant* variant, CefRefPtr<CefDictionaryValue> dictionary, int depth) {
  // StoreValue passes only the two dictionary types, so whatever is not "a{sv}" has byte keys.
  const bool byte_keys = !g_variant_is_of_type(variant, G_VARIANT_TYPE_VARDICT);
  gsize count = g_variant_n_children(variant);
  for (gsize i = 0; i < count; ++i) {
    GVariant* entry = g_variant_get_child_value(variant, i);
    GVariant* key_variant = g_variant_get_child_value(entry, 0);
    GVariant* boxed = g_variant_get_child_value(entry, 1);
    GVariant* value = g_variant_get_variant(boxed);
    std::string_view key;
    if (byte_keys) {
      gsize length = 0;
      const void* data = g_variant_get_fixed_array(key_variant, &length, 1);
      key = std::string_view(length ? static_cast<const char*>(data) : "", length);
    } else {
      // Cannot fail, since the keys of an "a{sv}" are strings.
      DecodeText(key_variant, key);
    }
    // The key view points into key_variant, so the references are dropped only after the value is
    // stored. Entries are stored in order, so a key that occurs twice is set twice, the later
    // value last.
    StoreValue(value, dictionary, CefString(key), depth);
    g_variant_unref(value);
    g_variant_unref(boxed);
    g_variant_unref(key_variant);
    g_variant_unref(entry);
  }
}

}  // namespace

GVariant* EncodeList(CefRefPtr<CefListValue> list) {
  return EncodeListAt(list, 0);
}

bool DecodeList(GVariant* variant, CefRefPtr<CefListValue> list) {
  // Checked before the list is cleared, so a refused variant leaves the caller's list untouched.
  if (!variant || !list || !g_variant_is_of_type(variant, G_VARIANT_TYPE("av")))
    return false;
  list->Clear();
  DecodeListInto(variant, list, 0);
  return true;
}

GVariant* EncodeMessage(const CefString& name, CefRefPtr<CefListValue> arguments) {
  // Both children are floating and the tuple takes them over, so nothing is released here. A
  // message "ping" with the arguments 1 and "x" becomes ("ping", [<1>, <"x">]).
  GVariant* children[] = {EncodeText(name), EncodeList(arguments)};
  return g_variant_new_tuple(children, 2);
}

bool DecodeMessage(GVariant* variant, CefString& name, CefRefPtr<CefListValue> arguments) {
  if (!variant || !(g_variant_is_of_type(variant, G_VARIANT_TYPE("(sav)")) ||
                    g_variant_is_of_type(variant, G_VARIANT_TYPE("((ay)av)"))))
    return false;
  // The type check above guarantees a text first and an "av" second, so the calls below can fail
  // only when arguments is null. In that case name has already been written.
  GVariant* name_variant = g_variant_get_child_value(variant, 0);
  GVariant* list_variant = g_variant_get_child_value(variant, 1);
  std::string_view text;
  DecodeText(name_variant, text);
  // Built while name_variant is still held, because text only points into its bytes.
  name = CefString(text);
  bool ok = DecodeList(list_variant, arguments);
  g_variant_unref(name_variant);
  g_variant_unref(list_variant);
  return ok;
}

}  // namespace engine
