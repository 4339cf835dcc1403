// The renderer bridge with script values standing in for a web process: value
// conversion both ways, the calls' argument rules, and the waiting callbacks.
#include <gtest/gtest.h>

#include "helper/client_app_renderer.h"
#include "helper/my_v8_handler.h"
#include "helper/value_converters.h"
#include "tests/helper/fake_v8.h"

namespace {

using V = FakeV8Value;

// Drives the script bridge with fake V8 values, browsers and contexts, and compares results as
// text. Converter tests turn lists into script values or back and print them. The renderer tests
// follow a whole exchange: Call runs a page function in its context, the fake browser records what
// was sent, and Answer delivers a reply that may reach the waiting callback. The fakes share one
// active engine pointer, which has to be set before a test uses them and cleared afterwards.
// ListText is declared ahead because it and DictionaryText call each other for nested values.
std::string ListText(CefRefPtr<CefListValue> list);

// Each value is put alone in a list, printed by ListText and stripped of the outer brackets, so
// the formatting by type exists once. For {a: 1} the holder prints "[int 1]", of which substr(1,
// 5) leaves "int 1", giving "{a:int 1}".
std::string DictionaryText(CefRefPtr<CefDictionaryValue> dictionary) {
  CefDictionaryValue::KeyList keys;
  dictionary->GetKeys(keys);
  std::string text = "{";
  for (size_t i = 0; i < keys.size(); ++i) {
    CefRefPtr<CefListValue> holder = CefListValue::Create();
    holder->SetValue(0, dictionary->GetValue(keys[i]));
    std::string inner = ListText(holder);
    text += (i ? "," : "") + keys[i].ToString() + ":" + inner.substr(1, inner.size() - 2);
  }
  return text + "}";
}

// Numbers carry the word int or double, because the converters choose between the two and the bare
// digits would hide it: an int 1 and a double 1 would both print as "1".
std::string ListText(CefRefPtr<CefListValue> list) {
  std::string text = "[";
  for (size_t i = 0; i < list->GetSize(); ++i) {
    text += i ? "," : "";
    switch (list->GetType(i)) {
      case VTYPE_NULL:
        text += "null";
        break;
      case VTYPE_BOOL:
        text += list->GetBool(i) ? "true" : "false";
        break;
      case VTYPE_INT:
        text += "int " + std::to_string(list->GetInt(i));
        break;
      case VTYPE_DOUBLE: {
        char buffer[32];
        // %g drops trailing zeros and keeps six significant digits, so 1.0 prints as "double 1"
        // and the text fits the buffer.
        std::snprintf(buffer, sizeof(buffer), "double %g", list->GetDouble(i));
        text += buffer;
        break;
      }
      case VTYPE_STRING:
        text += "'" + list->GetString(i).ToString() + "'";
        break;
      case VTYPE_LIST:
        text += ListText(list->GetList(i));
        break;
      case VTYPE_DICTIONARY:
        text += DictionaryText(list->GetDictionary(i));
        break;
      default:
        // Types without a case, such as binary, leave a visible mark instead of vanishing from the
        // comparison.
        text += "?";
    }
  }
  return text + "]";
}

// Makes its own engine the active one for the length of a test. The pointer is cleared in
// TearDown, before engine_ is destroyed, so it does not dangle between tests.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { ActiveFakeEngine() = &engine_; }
  void TearDown() override { ActiveFakeEngine() = nullptr; }
  FakeV8Engine engine_;
};

TEST_F(BridgeTest, MessageValuesBecomeScriptValues) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetInt("a", 1);
  CefRefPtr<CefListValue> two = CefListValue::Create();
  two->SetInt(0, 2);
  dictionary->SetList("b", two);
  // Binary data has no script counterpart here and arrives as null, with its key kept: c:null.
  dictionary->SetBinary("c", CefBinaryValue::Create("x", 1));

  struct Case {
    std::function<void(CefRefPtr<CefListValue>)> fill;
    std::string expected;
  } cases[] = {
      {[](auto l) {
         l->SetNull(0);
         l->SetBool(1, true);
         l->SetInt(2, 7);
         l->SetDouble(3, 2.5);
         l->SetString(4, "text");
       },
       "[null,true,7,2.5,'text']"},
      {[&](auto l) { l->SetDictionary(0, dictionary); }, "[{a:1,b:[2],c:null}]"},
      {[](auto l) {
         // The null for the binary value holds index 0, so the empty list after it stays at index
         // 1.
         l->SetBinary(0, CefBinaryValue::Create("x", 1));
         l->SetList(1, CefListValue::Create());
       },
       "[null,[]]"},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    c.fill(list);
    // The array is made with the list's length, and the converter then fills that existing target.
    CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(list->GetSize()));
    CefListValue2V8Array(list, array);
    EXPECT_EQ(V::Of(array), c.expected);
  }
  // An empty list leaves the target as it was made.
  CefRefPtr<CefV8Value> kept = V::Array({V::Number(9)});
  // Had the converter cleared or resized its target first, the 9 would be gone.
  CefListValue2V8Array(CefListValue::Create(), kept);
  EXPECT_EQ(V::Of(kept), "[9]");
}

TEST_F(BridgeTest, ScriptValuesBecomeMessageValuesWithTheirAsymmetries) {
  CefRefPtr<CefV8Value> array = V::Array(
      {V::Number(1), V::Number(2.5), V::Bool(true), new V(V::kNull), V::String("s"),
       new V(V::kUndefined), V::String("Tue Jan 02 2024", V::kDate), V::Array({V::Number(3)}),
       V::Object({{"i", V::Number(1)}, {"u", new V(V::kUndefined)}})});
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Undefined cannot be left out of a list without shifting what follows, so it becomes null
  // there, like the real null. The date arrives as its text.
  CefV8Array2ListValue(array, list);
  // In a list a whole number is an int; in a dictionary every number is a double, and an
  // undefined property is left out.
  EXPECT_EQ(ListText(list),
            "[int 1,double 2.5,true,null,'s',null,'Tue Jan 02 2024',[int 3],{i:double 1}]");

  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  CefV8JsonObject2DictionaryValue(
      V::Object({{"z", V::Bool(false)}, {"n", V::Number(-4)}, {"f", V::Function()}}), dictionary);
  // The properties went in as z, n, f and come out sorted by key. A function is an object without
  // properties to copy, hence {}.
  EXPECT_EQ(DictionaryText(dictionary), "{f:{},n:double -4,z:false}");

  // An empty array leaves the list alone.
  CefRefPtr<CefListValue> untouched = CefListValue::Create();
  untouched->SetString(0, "kept");
  CefV8Array2ListValue(V::Array({}), untouched);
  EXPECT_EQ(ListText(untouched), "['kept']");
}

// The converter copies values, so a cycle would make it recurse without end. Here each copied
// level is [1, next level], and the nesting limit is what stops it.
TEST_F(BridgeTest, AStructureThatContainsItselfIsCutOff) {
  CefRefPtr<V> looped = V::Array({V::Number(1)});
  looped->SetValue(1, looped);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  CefV8Array2ListValue(looped, list);
  int depth = 0;
  // Walks down through index 1. The innermost level has no list there, which ends the loop.
  for (CefRefPtr<CefListValue> level = list; level->GetType(1) == VTYPE_LIST;
       level = level->GetList(1))
    ++depth;
  EXPECT_EQ(depth, kMaxScriptNesting);
}

// The death statements run in child processes, so an abort there leaves this one running. The
// patterns contain the asserted expressions: renaming target or source in the converters, or
// building with NDEBUG, makes these checks fail.
TEST(BridgeDeathTest, ConvertersRefuseTheWrongKindOfScriptValue) {
  FakeV8Engine engine;
  ActiveFakeEngine() = &engine;
  EXPECT_DEATH(CefListValue2V8Array(CefListValue::Create(), new V(V::kObject)),
               "Assertion `target->IsArray\\(\\)' failed");
  EXPECT_DEATH(CefDictionaryValue2V8JsonObject(CefDictionaryValue::Create(), V::Number(1)),
               "Assertion `target->IsObject\\(\\)' failed");
  EXPECT_DEATH(CefV8Array2ListValue(new V(V::kObject), CefListValue::Create()),
               "Assertion `source->IsArray\\(\\)' failed");
  EXPECT_DEATH(CefV8JsonObject2DictionaryValue(V::String("x"), CefDictionaryValue::Create()),
               "Assertion `source->IsObject\\(\\)' failed");
  // The engine is local to this test and not managed by a fixture, so the pointer must be cleared
  // before it goes out of scope.
  ActiveFakeEngine() = nullptr;
}

// The bridge build's application object in a renderer with one page per browser.
class RendererBridgeTest : public BridgeTest {
 protected:
  // The base runs first so that the fake engine is active when contexts are made. The settings are
  // then read before the application hears of any context.
  void SetUp() override {
    BridgeTest::SetUp();
    // The bank's origin and a 64-byte limit, as the browser process hands them over.
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    // Full addresses are given, but only their origins count: the path /login does not limit which
    // pages of that host may call.
    command_line->AppendSwitchWithValue("bridge-origins",
                                        "https://bank.example/login http://127.0.0.1:8080/x");
    // Small enough to reach with short strings. It applies to every test of this fixture, so their
    // ordinary calls have to stay within 64 bytes.
    command_line->AppendSwitchWithValue("bridge-max-message-bytes", "64");
    app_->ReadBridgeSettings(command_line);
    // Two browsers share one application object, which lets tests show that waiting callbacks are
    // kept apart by browser.
    for (int id : {5, 6}) {
      browsers_[id] = new FakeBrowser(id);
      contexts_[id] = new FakeV8Context(browsers_[id]);
      contexts_[id]->Enter();
      app_->OnContextCreated(browsers_[id], browsers_[id]->GetMainFrame(), contexts_[id]);
      contexts_[id]->Exit();
    }
  }

  // Calls window[name] in browser id's page as the page would; true when taken.
  bool Call(int id,
            const std::string& name,
            CefV8ValueList args,
            CefRefPtr<CefV8Value>* result = nullptr) {
    // The function runs inside its page's context, as it would when called by script; the bridge
    // can then tell which document is asking.
    contexts_[id]->Enter();
    CefRefPtr<V> function = static_cast<V*>(contexts_[id]->GetGlobal()->GetValue(name).get());
    function->ExecuteFunction(nullptr, args);
    contexts_[id]->Exit();
    if (result)
      *result = function->last_result;
    // Read from the fake function, which records whether its handler took the call. A taken call
    // may still have been dropped by the bridge, so tests check sent() as well.
    return function->last_taken;
  }

  // The frame of browser id now shows another document, at url with its own security
  // origin: a new script context, set up as the engine sets up every new one.
  void ShowDocument(int id, const std::string& url, const std::string& origin) {
    // The old context is marked invalid but may live on in a callback that still waits for it.
    // Address and origin are changed before the new context is announced, so it never sees the
    // previous document's.
    contexts_[id]->valid = false;
    browsers_[id]->url() = url;
    browsers_[id]->origin() = origin;
    contexts_[id] = new FakeV8Context(browsers_[id]);
    contexts_[id]->Enter();
    app_->OnContextCreated(browsers_[id], browsers_[id]->GetMainFrame(), contexts_[id]);
    contexts_[id]->Exit();
  }

  // The browser process's message arrives.
  bool Answer(int id, const std::string& name, std::vector<std::string> args = {}) {
    // The message name is the command being answered, which together with the browser finds the
    // waiting entry. The result is false when nothing was waiting or the waiting document is gone.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    for (size_t i = 0; i < args.size(); ++i)
      message->GetArgumentList()->SetString(i, args[i]);
    return app_->OnProcessMessageReceived(browsers_[id], browsers_[id]->GetMainFrame(), PID_BROWSER,
                                          message);
  }

  static CefRefPtr<CefV8Value> S(const char* text) { return V::String(text); }

  // Made anew for each test, so entries left waiting by one cannot answer in another.
  CefRefPtr<client::ClientAppRenderer> app_ = new client::ClientAppRenderer();
  std::map<int, CefRefPtr<FakeBrowser>> browsers_;
  std::map<int, CefRefPtr<FakeV8Context>> contexts_;
};

TEST_F(RendererBridgeTest, EveryContextGetsTheThreeProperties) {
  CefRefPtr<CefV8Value> global = contexts_[5]->GetGlobal();
  EXPECT_EQ(V::Of(global->GetValue("cefval")), "'cef value'");
  EXPECT_TRUE(global->GetValue("callc")->IsFunction());
  EXPECT_TRUE(global->GetValue("asyncallc")->IsFunction());
}

// callc takes exactly two strings, asyncallc two strings and a function. Anything else is declined
// before a message is sent or a callback stored.
TEST_F(RendererBridgeTest, CallsWithTheWrongArgumentsSendAndStoreNothing) {
  struct Case {
    const char* name;
    CefV8ValueList args;
  } declined[] = {
      {"callc", {S("a")}},
      {"callc", {S("a"), S("b"), S("c")}},
      {"callc", {V::Number(1), V::Number(2)}},
      {"asyncallc", {S("a"), S("b")}},
      {"asyncallc", {S("a"), S("b"), S("c")}},
      {"asyncallc", {S("a"), V::Number(1), V::Function()}},
  };
  for (const Case& c : declined)
    EXPECT_FALSE(Call(5, c.name, c.args)) << c.name;
  EXPECT_TRUE(browsers_[5]->sent().empty());
  EXPECT_FALSE(Answer(5, "asyncallc"));  // nothing waits

  CefRefPtr<CefV8Value> result;
  EXPECT_TRUE(Call(5, "callc", {S("showassitant"), S("0")}, &result));
  // A callc has no return value; its only effect is the message.
  EXPECT_EQ(result, nullptr);
  // The fake browser records a message as its name and arguments joined by spaces.
  EXPECT_EQ(browsers_[5]->sent(), std::vector<std::string>{"callc showassitant 0"});

  // "testfunc" is taken by the handler although no page property leads to it.
  CefRefPtr<MyV8Handler> handler = new MyV8Handler(nullptr, nullptr);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  // Both constructor arguments are null, so this command has to work without a browser or a
  // callback store.
  EXPECT_TRUE(handler->Execute("testfunc", nullptr, {S("x")}, retval, exception));
  EXPECT_EQ(V::Of(retval), "'testfunc return value x'");
  EXPECT_FALSE(handler->Execute("testfunc", nullptr, {S("x"), S("y")}, retval, exception));
  // Function names are matched by case, so "Callc" is unknown to the handler.
  EXPECT_FALSE(handler->Execute("Callc", nullptr, {S("x"), S("y")}, retval, exception));
}

// Both requests go out, but the second finds the key taken and its callback is not stored. The
// first answer therefore goes to the first callback, and the next answer finds nothing.
TEST_F(RendererBridgeTest, TheFirstWaitingCallbackWinsAndIsCalledOnce) {
  CefRefPtr<V> first = V::Function();
  CefRefPtr<V> second = V::Function();
  EXPECT_TRUE(Call(5, "asyncallc", {S("getdb"), S("1"), first}));
  EXPECT_TRUE(Call(5, "asyncallc", {S("getdb"), S("2"), second}));
  EXPECT_EQ(browsers_[5]->sent(),
            (std::vector<std::string>{"asyncallc getdb 1", "asyncallc getdb 2"}));

  // Setup and the two calls have already entered the context, so only the difference is checked.
  const int entered_before = contexts_[5]->entered;
  EXPECT_TRUE(Answer(5, "getdb", {"{\"a\":1}"}));
  ASSERT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(V::Of(first->calls[0][0]), "'{\"a\":1}'");
  EXPECT_EQ(contexts_[5]->entered, entered_before + 1);  // the call ran in its context
  EXPECT_FALSE(Answer(5, "getdb", {"again"}));
  EXPECT_TRUE(second->calls.empty());
  EXPECT_EQ(first->calls.size(), 1u);
}

TEST_F(RendererBridgeTest, KeysAreCommandAndBrowser) {
  CefRefPtr<V> in5 = V::Function();
  CefRefPtr<V> in6 = V::Function();
  CefRefPtr<V> blocked = V::Function();
  Call(5, "asyncallc", {S("getdb"), S(""), in5});
  Call(6, "asyncallc", {S("getdb"), S(""), in6});
  // A callc entry waits under the word "callc": asyncallc("callc", ...) cannot store.
  Call(5, "callc", {S("checkupdate"), S("")});
  Call(5, "asyncallc", {S("callc"), S(""), blocked});
  // The message is sent although its callback was not stored. The space at the end comes from the
  // empty parameter.
  EXPECT_EQ(browsers_[5]->sent().back(), "asyncallc callc ");

  // Commands are matched by case, and this miss must leave the entry for "getdb" in place.
  EXPECT_FALSE(Answer(5, "GETDB"));
  EXPECT_TRUE(Answer(6, "getdb", {"six"}));
  EXPECT_TRUE(in5->calls.empty());
  EXPECT_EQ(V::Of(in6->calls.at(0).at(0)), "'six'");
  EXPECT_TRUE(Answer(5, "getdb"));
  ASSERT_EQ(in5->calls.size(), 1u);
  EXPECT_TRUE(in5->calls[0].empty());  // an answer without arguments

  // Answering the callc entry frees its key and calls nothing.
  EXPECT_TRUE(Answer(5, "callc"));
  EXPECT_TRUE(blocked->calls.empty());
  // The callc entry was used up by the answer before, so the key is free again.
  EXPECT_FALSE(Answer(5, "callc"));
}

// The entry stays in the store while its callback runs. A call with the same key from inside it
// therefore counts as a second one: sent, but with its callback dropped.
TEST_F(RendererBridgeTest, ACallFromInsideTheCallbackIsSentButNotStored) {
  CefRefPtr<V> inner = V::Function();
  CefRefPtr<V> outer = V::Function([&](const CefV8ValueList&) {
    Call(5, "asyncallc", {S("getdb"), S("again"), inner});
  });
  Call(5, "asyncallc", {S("getdb"), S(""), outer});
  EXPECT_TRUE(Answer(5, "getdb"));
  EXPECT_EQ(outer->calls.size(), 1u);
  EXPECT_EQ(browsers_[5]->sent().back(), "asyncallc getdb again");
  // The entry went when the first callback returned; the second call's answer finds none.
  EXPECT_FALSE(Answer(5, "getdb"));
  EXPECT_TRUE(inner->calls.empty());
}

TEST_F(RendererBridgeTest, AnswersCarryDictionariesAsObjects) {
  CefRefPtr<V> callback = V::Function();
  Call(6, "asyncallc", {S("getdb"), S(""), callback});
  // Built by hand because Answer can only carry strings.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("getdb");
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetInt("a", 1);
  message->GetArgumentList()->SetDictionary(0, dictionary);
  message->GetArgumentList()->SetBool(1, true);
  EXPECT_TRUE(app_->OnProcessMessageReceived(browsers_[6], browsers_[6]->GetMainFrame(),
                                             PID_BROWSER, message));
  ASSERT_EQ(callback->calls.size(), 1u);
  ASSERT_EQ(callback->calls[0].size(), 2u);
  EXPECT_EQ(V::Of(callback->calls[0][0]), "{a:1}");
  EXPECT_EQ(V::Of(callback->calls[0][1]), "true");
}

TEST_F(RendererBridgeTest, OnlyDocumentsOfTheBanksOriginsAndLocalPagesReachTheBrowser) {
  // A document's address, and its own security origin as the engine gives it.
  struct Case {
    const char* url;
    const char* origin;
    bool allowed;
  } cases[] = {
      {"https://bank.example/login", "https://bank.example", true},
      {"https://BANK.example:443/other?q#f", "https://bank.example", true},
      {"http://127.0.0.1:8080/page", "http://127.0.0.1:8080", true},
      {"browser://local/settings.html", "browser://local", true},
      {"blob:https://bank.example/0b5c", "https://bank.example", true},
      {"http://bank.example/login", "http://bank.example", false},         // another scheme
      {"https://bank.example:8443/", "https://bank.example:8443", false},  // another port
      {"https://evil.bank.example/", "https://evil.bank.example", false},  // another host
      {"https://bank.example.evil.test/", "https://bank.example.evil.test", false},
      {"http://localhost:8080/page", "http://localhost:8080", false},  // the same server
      {"http://127.0.0.1:8081/", "http://127.0.0.1:8081", false},
      {"blob:https://evil.test/0b5c", "https://evil.test", false},
      // Sandboxed (by the frame's attribute or the page's policy): the bank's address, an
      // opaque origin.
      {"https://bank.example/login", "null", false},
      {"http://127.0.0.1:8080/page", "null", false},
      {"browser://local/settings.html", "null", false},
      {"https://bank.example/login", "", false},
      // The address and the origin disagree.
      {"https://bank.example/login", "https://evil.test", false},
      {"https://evil.test/", "https://bank.example", false},
      // Documents without an origin of their own, whatever they inherit.
      {"about:blank", "https://bank.example", false},
      {"about:srcdoc", "https://bank.example", false},
      {"data:text/html,<p>x", "null", false},
      {"file:///etc/passwd", "null", false},
      {"", "null", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " of " + c.origin);
    ShowDocument(5, c.url, c.origin);
    // The fake browser is kept across the rounds, so its record is emptied before each one.
    browsers_[5]->sent().clear();
    CefRefPtr<V> callback = V::Function();
    CefRefPtr<CefV8Value> result;
    // A call from a foreign document is taken (nothing throws) and dropped.
    EXPECT_TRUE(Call(5, "asyncallc", {S("getdb"), S(""), callback}, &result));
    EXPECT_TRUE(Call(5, "callc", {S("showsettings"), S("")}));
    EXPECT_EQ(result, nullptr);
    // One message for asyncallc and one for callc, or none at all.
    EXPECT_EQ(browsers_[5]->sent().size(), c.allowed ? 2u : 0u);
    // A foreign document's callback never waits: an answer finds nothing to call.
    EXPECT_EQ(Answer(5, "getdb", {"{}"}), c.allowed);
    EXPECT_EQ(callback->calls.size(), c.allowed ? 1u : 0u);
    // An allowed callc leaves an entry under "callc", which is used up here so that it cannot
    // reach the next round.
    Answer(5, "callc");
  }
}

// The verdict is kept with the context, so repeated calls cost no further look at the frame. The
// 200 calls below read the document twice in total, once for its address and once for its origin.
TEST_F(RendererBridgeTest, AContextIsJudgedOnceForItsLife) {
  for (int i = 0; i < 100; ++i) {
    Call(5, "asyncallc", {S("getdb"), S(""), V::Function()});
    Call(5, "callc", {S("showsettings"), S("")});
  }
  EXPECT_EQ(browsers_[5]->sent().size(), 200u);
  // Its address and its origin, once each.
  EXPECT_EQ(browsers_[5]->document_reads(), 2);

  // Each new document is judged anew, the refused as well as the allowed.
  struct Case {
    const char* url;
    const char* origin;
    size_t sent;
  } documents[] = {
      {"https://bank.example/login", "null", 0},
      {"https://bank.example/login", "https://bank.example", 100},
      {"http://localhost:8080/", "http://localhost:8080", 0},
  };
  for (const Case& c : documents) {
    SCOPED_TRACE(std::string(c.url) + " of " + c.origin);
    ShowDocument(5, c.url, c.origin);
    browsers_[5]->sent().clear();
    // The counter runs on over all documents of this browser, so each round measures its own
    // share.
    const int reads_before = browsers_[5]->document_reads();
    for (int i = 0; i < 100; ++i)
      Call(5, "callc", {S("showsettings"), S("")});
    EXPECT_EQ(browsers_[5]->sent().size(), c.sent);
    EXPECT_EQ(browsers_[5]->document_reads() - reads_before, 2);
  }

  // A call made while the frame no longer shows the document is refused without judging
  // it, and does not decide the verdict of the document the frame shows later again.
  ShowDocument(5, "https://bank.example/login", "https://bank.example");
  // Only the context's validity changes; address and origin still name the bank.
  contexts_[5]->valid = false;
  Call(5, "callc", {S("showsettings"), S("")});
  contexts_[5]->valid = true;
  browsers_[5]->sent().clear();
  Call(5, "callc", {S("showsettings"), S("")});
  // If the refusal above had been stored as this context's verdict, nothing would have been sent
  // here.
  EXPECT_EQ(browsers_[5]->sent(), std::vector<std::string>{"callc showsettings "});
}

// The limit counts the UTF-8 bytes of command and parameter, and exactly 64 still passes. The
// function name is not counted: with "asyncallc" the first case would come to 73.
TEST_F(RendererBridgeTest, MessagesAboveTheLimitAreNeverSent) {
  const std::string at_limit(64 - 5, 'p');  // with "getdb", exactly 64 bytes
  // Three bytes a character in UTF-8: 20 of them and "getdb" make 65.
  std::string wide;
  // 20 characters make 60 bytes, plus 5 for the command, which is one too many. Without the first
  // character it is 57 + 5 = 62 and passes. Counting characters instead of bytes would let both
  // through.
  for (int i = 0; i < 20; ++i)
    wide += "\xE4\xB8\xAD";
  struct Case {
    std::string parameter;
    bool sent;
  } cases[] = {
      {at_limit, true},
      {at_limit + "p", false},
      {wide, false},
      {wide.substr(3), true},
  };
  for (const Case& c : cases) {
    browsers_[5]->sent().clear();
    CefRefPtr<V> callback = V::Function();
    EXPECT_TRUE(Call(5, "asyncallc", {S("getdb"), V::String(c.parameter.c_str()), callback}));
    EXPECT_TRUE(Call(5, "callc", {S("getdb"), V::String(c.parameter.c_str())}));
    EXPECT_EQ(browsers_[5]->sent().size(), c.sent ? 2u : 0u) << c.parameter.size();
    // A call that was not sent must not leave its callback waiting, or it would block the key and
    // take a later answer.
    EXPECT_EQ(Answer(5, "getdb"), c.sent);
    Answer(5, "callc");
  }
}

TEST_F(RendererBridgeTest, CallsFromADocumentItsFrameNoLongerShowsAreRefused) {
  // A function kept from an earlier document, or called after the frame moved on: the
  // frame's address (the bank's) is not that document's.
  contexts_[5]->valid = false;
  // The address alone would pass, so the refusal can only come from the context no longer being
  // valid.
  CefRefPtr<V> callback = V::Function();
  EXPECT_TRUE(Call(5, "asyncallc", {S("getdb"), S(""), callback}));
  EXPECT_TRUE(Call(5, "callc", {S("showsettings"), S("")}));
  EXPECT_TRUE(browsers_[5]->sent().empty());
  EXPECT_FALSE(Answer(5, "getdb", {"{}"}));
  EXPECT_TRUE(callback->calls.empty());
}

TEST_F(RendererBridgeTest, AnAnswerReachesOnlyTheContextThatAskedWhileItShowsThatDocument) {
  struct Case {
    const char* what;
    // Runs between the call and its answer, to change what the frame shows while the callback
    // waits.
    std::function<void()> meanwhile;
    bool called;
  } cases[] = {
      {"unchanged", [] {}, true},
      {"the frame navigated away", [&] { contexts_[5]->valid = false; }, false},
      {"the frame navigated to another origin",
       [&] {
         contexts_[5]->valid = false;
         browsers_[5]->url() = "http://localhost:8080/";
         browsers_[5]->origin() = "http://localhost:8080";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts with a valid context, since the round before may have ended with an
    // invalid one.
    ShowDocument(5, "https://bank.example/login", "https://bank.example");
    CefRefPtr<V> callback = V::Function();
    ASSERT_TRUE(Call(5, "asyncallc", {S("getdb"), S(""), callback}));
    c.meanwhile();
    // The entry is found in every case, but the result is true only when the callback could be
    // called. The second answer below shows that the entry is removed even when it was not.
    EXPECT_EQ(Answer(5, "getdb", {"{}"}), c.called);
    EXPECT_EQ(callback->calls.size(), c.called ? 1u : 0u);
    // Either way the entry is gone.
    EXPECT_FALSE(Answer(5, "getdb", {"{}"}));
  }
}

// Normally the first entry blocks later ones with the same command and browser. One whose document
// is gone could never be answered and would block the key for good, so the new call replaces it.
TEST_F(RendererBridgeTest, AnEntryOfADocumentNoLongerShownMakesWayForTheNextCall) {
  CefRefPtr<V> earlier = V::Function();
  Call(5, "asyncallc", {S("getdb"), S(""), earlier});
  // The frame shows a new document of the bank, with a context and functions of its own.
  ShowDocument(5, "https://bank.example/login", "https://bank.example");
  CefRefPtr<V> later = V::Function();
  Call(5, "asyncallc", {S("getdb"), S(""), later});
  EXPECT_TRUE(Answer(5, "getdb", {"{}"}));
  EXPECT_TRUE(earlier->calls.empty());
  EXPECT_EQ(later->calls.size(), 1u);
}

// A page may call in a loop, so a refusal is logged once for each pair of origin and reason. Three
// floods of 1000 calls, each refused for a different reason, leave three lines.
TEST_F(RendererBridgeTest, AFloodOfRefusedCallsWritesOneLinePerFrameOriginAndReason) {
  auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    // Searching goes on one character after each hit, so overlapping matches would count as well.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  };
  ::testing::internal::CaptureStderr();
  ShowDocument(5, "https://evil.test/", "https://evil.test");
  for (int i = 0; i < 1000; ++i)
    Call(5, "callc", {S("showsettings"), S("")});
  // The address is the bank's but the origin is opaque, which is a reason of its own and gets its
  // own line.
  ShowDocument(5, "https://bank.example/login", "null");
  for (int i = 0; i < 1000; ++i)
    Call(5, "callc", {S("showsettings"), S("")});
  ShowDocument(5, "https://bank.example/login", "https://bank.example");
  // The origin is allowed here, so the size decides: 12 bytes of command and 100 of parameter
  // exceed 64.
  for (int i = 0; i < 1000; ++i)
    Call(5, "callc", {S("showsettings"), V::String(std::string(100, 'x').c_str())});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(log, "Bridge: "), 3u) << log;
  EXPECT_EQ(count(log, "callc from a frame of https://evil.test ignored: not one of the bank's"),
            1u)
      << log;
  EXPECT_EQ(count(log,
                  "callc from a frame of https://bank.example ignored: the document's origin is "
                  "opaque"),
            1u)
      << log;
  EXPECT_EQ(count(log, "bytes ignored: larger than 64 bytes"), 1u) << log;
}

TEST(BridgeSendersTest, OriginsOfSettingsAndTheDefaultLimit) {
  EXPECT_EQ(
      client::OriginsIn(" https://A.example/x,http://b.example:80/ , https://a.example:443 "
                        "about:blank http://[::1]:9000/p"),
      (std::vector<std::string>{"https://a.example", "http://b.example", "http://[::1]:9000"}));
  // Without a command line no web origin is allowed, but local pages still are.
  client::BridgeSenders none = client::BridgeSenders::FromCommandLine(nullptr);
  EXPECT_EQ(none.max_message_bytes(), client::kDefaultBridgeMaxMessageBytes);
  EXPECT_TRUE(none.Allows("browser://local/index.html"));
  EXPECT_FALSE(none.Allows("https://bank.example/"));
  // Empty, zero, negative or partly numeric text gives the default, so "12abc" is not read as 12.
  for (const char* bad : {"", "0", "-5", "12abc"}) {
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->AppendSwitchWithValue("bridge-max-message-bytes", bad);
    EXPECT_EQ(client::BridgeSenders::FromCommandLine(command_line).max_message_bytes(),
              client::kDefaultBridgeMaxMessageBytes)
        << bad;
  }
}

// The bridge expects messages from the browser process alone and ends the process on any other
// source, instead of ignoring the message. The check fires in the death test's child process.
TEST_F(RendererBridgeTest, AMessageFromAnotherRendererStopsTheProcess) {
  EXPECT_DEATH(app_->OnProcessMessageReceived(browsers_[5], browsers_[5]->GetMainFrame(),
                                              PID_RENDERER, CefProcessMessage::Create("getdb")),
               "Check failed: source_process == PID_BROWSER\\.");
}

}  // namespace
