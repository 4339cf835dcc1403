// Process-message values across the process boundary.
#include "engine/value_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sends CEF lists and named messages through the GVariant codec and compares what comes back with
// what went in. The helpers encode a value, reduce it to its serialized bytes, read those bytes as
// a fresh variant and decode that, so nothing can pass merely by sharing memory with the original.
// Other tests feed the decoder variants written by hand, in shapes the encoder need not produce:
// wrong types, invalid text, extreme nesting. Variants start with a floating reference, so they
// are sunk on creation and released by hand.
CefRefPtr<CefListValue> RoundTrip(CefRefPtr<CefListValue> list) {
  GVariant* encoded = g_variant_ref_sink(engine::EncodeList(list));
  // Through the wire form, as WebKit carries it.
  GBytes* bytes = g_variant_get_data_as_bytes(encoded);
  // The serialized bytes do not carry their type, so it has to be named here. FALSE tells GLib not
  // to presume normal form, and it checks the data as it is read.
  GVariant* received =
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("av"), bytes, FALSE));
  CefRefPtr<CefListValue> decoded = CefListValue::Create();
  EXPECT_TRUE(engine::DecodeList(received, decoded));
  g_variant_unref(received);
  g_bytes_unref(bytes);
  g_variant_unref(encoded);
  return decoded;
}

TEST(ValueCodecTest, EveryValueTypeSurvivesTheTrip) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetNull(0);
  list->SetBool(1, true);
  list->SetInt(2, -7);
  list->SetDouble(3, 2.5);
  list->SetString(4, CefString("text \xE4\xB8\xAD with \"quotes\""));
  // A leading zero and a byte that is invalid in UTF-8 would show up any detour through text. The
  // array has no terminator, so its size of 4 is passed along.
  const char bytes[] = {0, 1, 2, '\xff'};
  list->SetBinary(5, CefBinaryValue::Create(bytes, sizeof(bytes)));
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt("a", 1);
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 2);
  dict->SetList("b", inner);
  list->SetDictionary(6, dict);
  list->SetList(7, CefListValue::Create());
  list->SetString(8, CefString(""));

  CefRefPtr<CefListValue> decoded = RoundTrip(list);
  // IsEqual covers the whole tree; the checks after it pin the types and nested values directly,
  // so the test does not rest on that one comparison.
  EXPECT_TRUE(decoded->IsEqual(list));
  EXPECT_EQ(decoded->GetType(5), VTYPE_BINARY);
  EXPECT_EQ(decoded->GetBinary(5)->GetSize(), sizeof(bytes));
  EXPECT_EQ(decoded->GetDictionary(6)->GetList("b")->GetInt(0), 2);
  EXPECT_EQ(decoded->GetList(7)->GetSize(), 0u);
}

TEST(ValueCodecTest, MessagesCarryNameAndArgumentsAndRejectOtherShapes) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetString(0, "getdb");
  arguments->SetString(1, "1");
  GVariant* message = g_variant_ref_sink(engine::EncodeMessage("asyncallc", arguments));
  CefString name;
  CefRefPtr<CefListValue> decoded = CefListValue::Create();
  ASSERT_TRUE(engine::DecodeMessage(message, name, decoded));
  EXPECT_EQ(name.ToString(), "asyncallc");
  EXPECT_TRUE(decoded->IsEqual(arguments));
  g_variant_unref(message);

  // Their types are (si), (iav), as and (sai). A message needs a text first and an array of
  // variants second, so an array of plain ints is refused too.
  const char* foreign[] = {"('x', 3)", "(3, [<1>])", "['a']", "('x', [1, 2])"};
  for (const char* text : foreign) {
    GVariant* variant = g_variant_ref_sink(g_variant_new_parsed(text));
    EXPECT_FALSE(engine::DecodeMessage(variant, name, decoded)) << text;
    g_variant_unref(variant);
  }
  EXPECT_FALSE(engine::DecodeMessage(nullptr, name, decoded));
}

// A message through the wire form, as WebKit carries it between the processes.
bool MessageRoundTrip(const CefString& name,
                      CefRefPtr<CefListValue> arguments,
                      CefString& name_out,
                      CefRefPtr<CefListValue> arguments_out) {
  GVariant* encoded = g_variant_ref_sink(engine::EncodeMessage(name, arguments));
  GBytes* bytes = g_variant_get_data_as_bytes(encoded);
  // A GVariant string cannot contain a NUL, so a name with one needs another message type than
  // (sav). Taking the type from the encoded value works for either form.
  GVariant* received = g_variant_ref_sink(
      g_variant_new_from_bytes(g_variant_get_type(encoded), bytes, FALSE));
  bool ok = engine::DecodeMessage(received, name_out, arguments_out);
  g_variant_unref(received);
  g_bytes_unref(bytes);
  g_variant_unref(encoded);
  return ok;
}

TEST(ValueCodecTest, TextsKeepEveryCharacterAfterANul) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string name, first, second, key;
  };
  // The s suffix keeps the full length: "showsettings\0x"s has 14 characters, while a plain
  // literal would end at the NUL after 12.
  const Case cases[] = {
      {"command", "callc", "showsettings\0x"s, "0", "k"},
      {"parameter", "callc", "showassitant", "0\0tail"s, "k"},
      {"answer", "getdb", "{\"a\":\"\0\"}"s, "", "k"},
      {"key", "asyncallc", "getdb", "", "ke\0y"s},
      {"message name", "callc\0x"s, "showsettings", "0", "k"},
      {"only a nul", "\0"s, "\0"s, "\0\0"s, "\0"s},
      {"nul with multi-byte text", "n", "\xE4\xB8\xAD\0\xE6\x96\x87"s, "", "\xE4\0"s},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefListValue> arguments = CefListValue::Create();
    arguments->SetString(0, CefString(c.first));
    arguments->SetString(1, CefString(c.second));
    CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
    // The key is looked up through the same CefString conversion and not compared as bytes,
    // because "\xE4\0" is incomplete UTF-8 and need not convert back to itself.
    dictionary->SetString(CefString(c.key), CefString(c.second));
    dictionary->SetInt("plain", 3);
    arguments->SetDictionary(2, dictionary);

    CefString name;
    CefRefPtr<CefListValue> decoded = CefListValue::Create();
    ASSERT_TRUE(MessageRoundTrip(CefString(c.name), arguments, name, decoded)) << c.what;
    EXPECT_EQ(name.ToString(), c.name) << c.what;
    EXPECT_EQ(decoded->GetString(0).ToString(), c.first) << c.what;
    EXPECT_EQ(decoded->GetString(1).ToString(), c.second) << c.what;
    CefRefPtr<CefDictionaryValue> keys = decoded->GetDictionary(2);
    ASSERT_TRUE(keys) << c.what;
    CefDictionaryValue::KeyList names;
    keys->GetKeys(names);
    // Two names prove that the key with the NUL was neither dropped nor merged with "plain".
    EXPECT_EQ(names.size(), 2u) << c.what;
    EXPECT_TRUE(keys->HasKey(CefString(c.key))) << c.what;
    EXPECT_EQ(keys->GetString(CefString(c.key)).ToString(), c.second) << c.what;
    EXPECT_EQ(keys->GetInt("plain"), 3) << c.what;
    EXPECT_TRUE(decoded->IsEqual(arguments)) << c.what;
  }
}

TEST(ValueCodecTest, ByteTextsFromAnotherProcessAreReadSafely) {
  // Invalid UTF-8 inside a byte text becomes U+FFFD; nothing is cut off after it.
  GVariant* variant = g_variant_ref_sink(g_variant_new_parsed(
      "(@(ay) ([byte 0x61, 0x00, 0xff, 0x62],), [<@(ay) ([byte 0x00],)>,"
      " <@a(ayv) [([byte 0x6b, 0x00], <1>)]>])"));
  CefString name;
  CefRefPtr<CefListValue> decoded = CefListValue::Create();
  ASSERT_TRUE(engine::DecodeMessage(variant, name, decoded));
  // Six bytes: a, NUL, three for U+FFFD, b. The literal is split because b is a hex digit and
  // would otherwise be read as part of the \xBD escape.
  EXPECT_EQ(name.ToString(), std::string("a\0\xEF\xBF\xBD" "b", 6));
  EXPECT_EQ(decoded->GetString(0).ToString(), std::string(1, '\0'));
  EXPECT_EQ(decoded->GetDictionary(1)->GetInt(CefString(std::string("k\0", 2))), 1);
  g_variant_unref(variant);
}

TEST(ValueCodecTest, UnknownTypesBecomeNullAndDeepNestingIsCutOff) {
  // Types this layer never sends: a uint64, a tuple and a string array.
  GVariant* odd =
      g_variant_ref_sink(g_variant_new_parsed("[<uint64 5>, <(1, 'a')>, <['x', 'y']>, <'kept'>]"));
  CefRefPtr<CefListValue> decoded = CefListValue::Create();
  ASSERT_TRUE(engine::DecodeList(odd, decoded));
  // An unreadable element still takes its place, so 'kept' stays at index 3.
  ASSERT_EQ(decoded->GetSize(), 4u);
  EXPECT_EQ(decoded->GetType(0), VTYPE_NULL);
  EXPECT_EQ(decoded->GetType(1), VTYPE_NULL);
  EXPECT_EQ(decoded->GetType(2), VTYPE_NULL);
  EXPECT_EQ(decoded->GetString(3).ToString(), "kept");
  g_variant_unref(odd);

  // A list nested far deeper than the limit decodes without exhausting the stack.
  GVariant* deep = g_variant_new_tuple(nullptr, 0);
  // Each round boxes the previous value in a variant and puts it in a one-element array, giving
  // type av at every level. The constructors take over the floating references, so only the
  // outermost value is sunk and released.
  for (int i = 0; i < 5000; ++i) {
    GVariant* boxed = g_variant_new_variant(deep);
    deep = g_variant_new_array(G_VARIANT_TYPE_VARIANT, &boxed, 1);
  }
  g_variant_ref_sink(deep);
  CefRefPtr<CefListValue> shallow = CefListValue::Create();
  ASSERT_TRUE(engine::DecodeList(deep, shallow));
  int depth = 0;
  CefRefPtr<CefListValue> level = shallow;
  // Follows the single child down and stops at the first level whose element is not a list, which
  // is where the decoder put null for the rest.
  while (level->GetSize() == 1 && level->GetType(0) == VTYPE_LIST) {
    level = level->GetList(0);
    ++depth;
  }
  EXPECT_LE(depth, engine::kMaxValueDepth);
  EXPECT_EQ(level->GetType(0), VTYPE_NULL);
  g_variant_unref(deep);
}

}  // namespace
