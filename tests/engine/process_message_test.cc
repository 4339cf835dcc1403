// Process messages in both directions and script values, with a test renderer module in a
// real web process (needs a display).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "include/wrapper/cef_library_loader.h"
#include "tests/engine/test_client.h"
#include "tests/engine/window_test_support.h"

namespace {

// A page in a real engine sends messages with script values, and the client turns each one into a
// line of text and answers some of them by name. The page's script reports those answers back in
// further messages or in its title, so one list of strings and the recorded events show both
// directions. The two text functions call each other to walk nested lists and dictionaries, which
// is why one is declared ahead. The test runs the loop until the last answers have come, and only
// then compares.
std::string Text(CefRefPtr<CefValue> value);

// The comma goes before each element but the first: a list of 1 and "a" gives [int:1,'a'], an
// empty one [].
std::string ListText(CefRefPtr<CefListValue> list) {
  std::string text = "[";
  for (size_t i = 0; i < list->GetSize(); ++i)
    text += (i ? "," : "") + Text(list->GetValue(i));
  return text + "]";
}

// Numbers carry their type, so an integer 3 ("int:3") can't pass for a double 3 ("double:3").
// Strings are quoted but not escaped: a U+0000 stays in the result as a byte.
std::string Text(CefRefPtr<CefValue> value) {
  switch (value->GetType()) {
    case VTYPE_NULL:
      return "null";
    case VTYPE_BOOL:
      return value->GetBool() ? "true" : "false";
    case VTYPE_INT:
      return "int:" + std::to_string(value->GetInt());
    case VTYPE_DOUBLE: {
      char buffer[32];
      // %g yields at most 13 characters, as in -1.79769e+308, so with the prefix and the
      // terminator 32 bytes are enough.
      std::snprintf(buffer, sizeof(buffer), "double:%g", value->GetDouble());
      return buffer;
    }
    case VTYPE_STRING:
      return "'" + value->GetString().ToString() + "'";
    case VTYPE_LIST:
      return ListText(value->GetList());
    case VTYPE_DICTIONARY: {
      CefRefPtr<CefDictionaryValue> dictionary = value->GetDictionary();
      CefDictionaryValue::KeyList keys;
      dictionary->GetKeys(keys);
      std::string text = "{";
      // Keys come in the order GetKeys gives them. The dictionaries compared through this function
      // have one key each, so the expected texts don't depend on that order.
      for (size_t i = 0; i < keys.size(); ++i)
        text += (i ? "," : "") + keys[i].ToString() + ":" + Text(dictionary->GetValue(keys[i]));
      return text + "}";
    }
    default:
      return "?";
  }
}

class MessageClient : public TestClient {
 public:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    std::string name = message->GetName().ToString();
    // A mark is added only when something is off, so an exact match of the plain text also proves
    // the source process, the UI thread and the main frame.
    received.push_back(name + " " + ListText(message->GetArgumentList()) +
                       (source_process == PID_RENDERER ? "" : " (wrong source)") +
                       (CefCurrentlyOn(TID_UI) ? "" : " (off ui)") +
                       (frame && frame->IsMain() ? "" : " (not main frame)"));
    last_browser = browser;
    // The reply holds a string, an int, a double, a bool, a dictionary with a list inside and,
    // last, a null, which must still arrive as an argument of its own.
    if (name == "hello") {
      CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("reply");
      CefRefPtr<CefListValue> args = reply->GetArgumentList();
      args->SetString(0, "text");
      args->SetInt(1, 7);
      args->SetDouble(2, 2.5);
      args->SetBool(3, true);
      CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
      dictionary->SetInt("a", 1);
      CefRefPtr<CefListValue> inner = CefListValue::Create();
      inner->SetInt(0, 2);
      dictionary->SetList("b", inner);
      args->SetDictionary(4, dictionary);
      args->SetNull(5);
      frame->SendProcessMessage(PID_RENDERER, reply);
    }
    if (name == "twice") {
      // The first goes back as the reply of "twice", the second as a message of its own,
      // and one sent after the handling as well.
      frame->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("one"));
      frame->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("two"));
      // The task runs after this handler has returned, so it keeps its own reference to the frame.
      CefRefPtr<CefFrame> held = frame;
      CefPostTask(TID_UI, [held] {
        held->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("later"));
      });
    }
    if (name == "texts") {
      CefRefPtr<CefProcessMessage> back = CefProcessMessage::Create("texts-back");
      CefRefPtr<CefListValue> list = message->GetArgumentList();
      // Strings and a dictionary of strings, rebuilt here (the values came from the
      // engine module's own copy of the layer).
      for (size_t i = 0; i < list->GetSize(); ++i) {
        // Each value goes back at the index it came from, 0 to 5 for the page's six arguments,
        // with the dictionary at 4.
        if (list->GetType(i) == VTYPE_STRING) {
          back->GetArgumentList()->SetString(i, list->GetString(i));
        } else if (list->GetType(i) == VTYPE_DICTIONARY) {
          CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
          CefDictionaryValue::KeyList keys;
          list->GetDictionary(i)->GetKeys(keys);
          for (const CefString& key : keys)
            dictionary->SetString(key, list->GetDictionary(i)->GetString(key));
          back->GetArgumentList()->SetDictionary(i, dictionary);
        }
      }
      frame->SendProcessMessage(PID_RENDERER, back);
    }
    return true;
  }

  // Compares whole lines, marks included; part of a line doesn't match.
  bool Received(const std::string& text) const {
    return std::find(received.begin(), received.end(), text) != received.end();
  }

  std::vector<std::string> received;
  CefRefPtr<CefBrowser> last_browser;
};

TEST(ProcessMessageTest, MessagesAndScriptValuesCrossBothWays) {
  void* module = nullptr;
  ASSERT_TRUE(cef_internal::LoadEngineModule(ECHO_ENGINE_MODULE_PATH, &module));
  CefRefPtr<TestApp> app = new TestApp();
  static char arg0[] = "process_message_test";
  static char* argv[] = {arg0, nullptr};
  ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), CefSettings(), app.get(), nullptr));

  CefRefPtr<MessageClient> client = new MessageClient();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  CefWindowInfo info;
  info.SetAsChild(window, CefRect());
  std::string page =
      "<script>"
      "window.onBrowserMessage = function() {"
      "  document.title = 'got ' + JSON.stringify(Array.prototype.slice.call(arguments));"
      // Texts with U+0000 and with unpaired surrogates, both ways, once the first answer
      // has shown.
      "  if (['one', 'two', 'later'].indexOf(arguments[0]) >= 0) sendToBrowser('saw', arguments[0]);"
      "  if (arguments[0] == 'reply')"
      "    sendToBrowser('got-reply', JSON.stringify(Array.prototype.slice.call(arguments)));"
      "  if (arguments[0] == 'reply') setTimeout(function() {"
      "    sendToBrowser('texts', 'a\\u0000b', 'x\\ud800y', '\\udc00', 'ok\\ud83d\\ude00',"
      "                  {'k\\u0000': 'v\\u0000w'}, 'getdb\\ud800');"
      "  }, 200);"
      "};"
      "var r = sendToBrowser('hello', 'x', 3, 1.5, false, [1, 'a'], {k: 'v'});"
      "sendToBrowser('result', r, frameIsMain, contextBrowserId);"
      "try { throwing(); } catch (e) { sendToBrowser('caught', String(e)); }"
      "sendToBrowser('twice');"

      "</script>"
      "<iframe srcdoc=\"<script>sendToBrowser('from-frame', frameIsMain)</script>\"></iframe>";
  CefRefPtr<CefBrowser> browser = CefBrowserHost::CreateBrowserSync(
      info, client, DataUrl(page), CefBrowserSettings(), nullptr, nullptr);
  ASSERT_TRUE(browser);

  // JSON.stringify writes U+0000 as an escape, hence the doubled backslash here, while U+FFFD (EF
  // BF BD) and the character of the valid pair d83d de00 (F0 9F 98 80) appear as plain UTF-8.
  const std::string back_title =
      "title got [\"texts-back\",\"a\\u0000b\",\"x\xEF\xBF\xBDy\",\"\xEF\xBF\xBD\","
      "\"ok\xF0\x9F\x98\x80\",{\"k\\u0000\":\"v\\u0000w\"},\"getdb\xEF\xBF\xBD\"]";
  bool arrived = RunUntil([&] {
    // The title ends the chain hello, reply, texts, texts-back; 'later' ends the one begun by
    // "twice". Neither implies the other, so both are waited for.
    return client->Saw(back_title) && client->Received("saw ['later']") &&
           client->received.size() >= 9;
  });
  // Printed before the assertion, which leaves the test at once.
  if (!arrived) {
    for (const std::string& e : client->events)
      std::fprintf(stderr, "event: %s\n", e.c_str());
    for (const std::string& r : client->received)
      std::fprintf(stderr, "received: %s\n", r.c_str());
  }
  ASSERT_TRUE(arrived);
  EXPECT_TRUE(client->Received("hello ['x',int:3,double:1.5,false,[int:1,'a'],{k:'v'}]"));
  // The last value is the browser's identifier as the page's script sees it; it must equal the one
  // known here.
  EXPECT_TRUE(client->Received(
      "result ['sent',true,int:" + std::to_string(browser->GetIdentifier()) + "]"));
  // The script in the iframe sees itself as not main, yet the line has no frame mark: the client
  // was handed the main frame.
  EXPECT_TRUE(client->Received("from-frame [false]"));
  // Answers given while a message is handled and after it all arrive, in order.
  auto saw = [&](const char* name) {
    return std::find(client->received.begin(), client->received.end(),
                     std::string("saw ['") + name + "']");
  };
  // A missing "one" gives end() and fails here, but a missing "two" would pass as end() too, so it
  // is checked on its own.
  EXPECT_LT(saw("one"), saw("two"));
  EXPECT_NE(saw("two"), client->received.end());
  EXPECT_NE(saw("later"), client->received.end());
  // Every character arrives: U+0000 stays, an unpaired surrogate becomes U+FFFD.
  using namespace std::string_literals;
  // The s suffix takes the literal's full length; without it the text would end at the first \0. A
  // digit right after \0 would become part of the escape.
  EXPECT_TRUE(client->Received(
      "texts ['a\0b','x\xEF\xBF\xBDy','\xEF\xBF\xBD','ok\xF0\x9F\x98\x80',{k\0:'v\0w'},"
      "'getdb\xEF\xBF\xBD']"s));
  EXPECT_TRUE(client->Saw(back_title));
  bool caught = false;
  // Only the start and the word "boom" are checked, since the rest of the exception's text isn't
  // fixed here.
  for (const std::string& r : client->received)
    caught = caught || (r.rfind("caught ['", 0) == 0 && r.find("boom") != std::string::npos);
  EXPECT_TRUE(caught);
  EXPECT_TRUE(client->last_browser->IsSame(browser));
  // The page sent its arguments as one JSON string, so the numbers inside bear no type prefix.
  EXPECT_TRUE(client->Received(
      "got-reply ['[\"reply\",\"text\",7,2.5,true,{\"a\":1,\"b\":[2]},null]']"));
  if (::testing::Test::HasFailure()) {
    for (const std::string& r : client->received)
      std::fprintf(stderr, "received: %s\n", r.c_str());
  }

  browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunMessageLoopFor(20));
  client->last_browser = nullptr;
  CefShutdown();
}

}  // namespace
