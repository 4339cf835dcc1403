/*
 * Checks the value containers and the process message built on them. Containers hold copies of
 * what is put in, while a getter hands back a reference into the container, so the tests change
 * one side and look at the other.
 */
#include <gtest/gtest.h>

#include "include/cef_process_message.h"
#include "include/cef_values.h"

namespace {

TEST(Values, ListHoldsEveryTypeAndGrowsWithNulls) {
  auto list = CefListValue::Create();
  EXPECT_TRUE(list->SetString(3, "text"));
  // Writing index 3 of an empty list makes four entries, with 0 to 2 null. Index 4 lies past the
  // end and reads as invalid, not null.
  ASSERT_EQ(list->GetSize(), 4u);
  EXPECT_EQ(list->GetType(0), VTYPE_NULL);
  EXPECT_EQ(list->GetType(3), VTYPE_STRING);
  EXPECT_EQ(list->GetType(4), VTYPE_INVALID);
  list->SetBool(0, true);
  list->SetInt(1, 7);
  list->SetDouble(2, 2.5);
  EXPECT_TRUE(list->GetBool(0));
  EXPECT_EQ(list->GetInt(1), 7);
  EXPECT_DOUBLE_EQ(list->GetDouble(2), 2.5);
  EXPECT_EQ(list->GetString(3).ToString(), "text");
  // Reading another type answers the type's empty value.
  EXPECT_EQ(list->GetString(1).ToString(), "");
  EXPECT_EQ(list->GetList(1), nullptr);
  // An index of 16777216 is refused instead of filling the gap with nulls.
  EXPECT_FALSE(list->SetNull(1u << 24));  // no runaway growth
}

TEST(Values, ContainersAreCopiedInSoTreesNeverShareOrLoop) {
  auto inner = CefListValue::Create();
  inner->SetInt(0, 2);
  auto dict = CefDictionaryValue::Create();
  dict->SetInt("a", 1);
  dict->SetList("b", inner);
  inner->SetInt(0, 99);  // changes the caller's list, not the stored copy
  EXPECT_EQ(dict->GetList("b")->GetInt(0), 2);

  // A child taken out is a reference into its container.
  dict->GetList("b")->SetInt(1, 3);
  // The write through the returned reference reached the stored list and grew it from one entry to
  // two.
  EXPECT_EQ(dict->GetList("b")->GetSize(), 2u);

  auto self = CefListValue::Create();
  self->SetInt(0, 1);
  self->SetList(1, self);  // stores a copy of itself as it was
  // The copy was taken before slot 1 existed, so it holds one entry and no cycle arises.
  EXPECT_EQ(self->GetList(1)->GetSize(), 1u);

  CefDictionaryValue::KeyList keys;
  dict->GetKeys(keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].ToString(), "a");
  EXPECT_TRUE(dict->IsEqual(dict->Copy(false)));
  auto binary = CefBinaryValue::Create("\x01\x02", 2);
  dict->SetBinary("c", binary);
  EXPECT_EQ(dict->GetType("c"), VTYPE_BINARY);
  EXPECT_EQ(dict->GetBinary("c")->GetSize(), 2u);
}

TEST(ProcessMessage, CarriesNameAndArguments) {
  auto msg = CefProcessMessage::Create("asyncallc");
  msg->GetArgumentList()->SetString(0, "getdb");
  msg->GetArgumentList()->SetString(1, "1");
  auto copy = msg->Copy();
  msg->GetArgumentList()->SetString(1, "changed");
  EXPECT_EQ(copy->GetName().ToString(), "asyncallc");
  // The copy has its own argument list, so the later "changed" does not reach it.
  EXPECT_EQ(copy->GetArgumentList()->GetString(1).ToString(), "1");
  EXPECT_EQ(CefProcessMessage::Create(""), nullptr);
}

}  // namespace
