// The callbacks the dispatcher builds, evaluated in a real JavaScript engine
// (JavaScriptCore): the page function must receive exactly the text that went in, whatever
// it holds, and the callback must stay one call.
#include <jsc/jsc.h>
#include <json/json.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assistant/script_dispatcher.h"
#include "gtest/gtest.h"
#include "tests/assistant/recording_services.h"
#include "tests/config/recording_sink.h"

namespace {

// The page's functions record their arguments as JSON, which keeps NUL characters intact.
constexpr char kPage[] = R"(
var got = null, calls = 0;
function record() { calls++; got = JSON.stringify(Array.prototype.slice.call(arguments)); }
var set_keyinfo = record, sendserver = record, check_macos = record, check_useragent = record;
)";

// Both jsc_context_new and jsc_context_evaluate hand over a reference the caller must drop, so
// every context and value in Evaluate is held by a unique_ptr with this deleter.
struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

// Evaluates `script` after the page; returns the arguments the page function received.
std::vector<std::string> Evaluate(const std::string& script) {
  // Each call gets a fresh context, so `calls` starts at 0 and no arguments from an earlier script
  // can pass for this one's.
  std::unique_ptr<JSCContext, ObjectUnref> context(jsc_context_new());
  std::unique_ptr<JSCValue, ObjectUnref>(jsc_context_evaluate(context.get(), kPage, -1));
  // The size is passed instead of -1, so the script is not measured by its first NUL byte.
  std::unique_ptr<JSCValue, ObjectUnref>(
      jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
  // The exception belongs to the context and is not released here.
  if (JSCException* e = jsc_context_get_exception(context.get())) {
    ADD_FAILURE() << "script error: " << jsc_exception_get_message(e);
    return {};
  }
  // Counting the calls catches a text that broke out of its literal and ran the function twice, or
  // never reached it.
  std::unique_ptr<JSCValue, ObjectUnref> calls(jsc_context_evaluate(context.get(), "calls", -1));
  EXPECT_EQ(jsc_value_to_int32(calls.get()), 1) << "not exactly one call";
  std::unique_ptr<JSCValue, ObjectUnref> got(jsc_context_evaluate(context.get(), "got", -1));
  // If no call was made, `got` is still null: the text is "null", it parses to an empty value and
  // the loop adds nothing.
  char* text = jsc_value_to_string(got.get());
  Json::Value args;
  Json::Reader().parse(text, args);
  g_free(text);
  std::vector<std::string> out;
  for (const auto& a : args)
    out.push_back(a.asString());
  return out;
}

// Gives the text as a quoted JSON literal on one line, used both inside message bodies and in
// failure traces.
std::string JsonText(const std::string& text) {
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  return Json::writeString(compact, Json::Value(text));
}

// Encodes one code point by range: U+4E2D takes the three-byte branch and becomes E4 B8 AD.
// Surrogates and values above 0x10FFFF are not checked here, so the caller must keep them out.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Valid UTF-8 text rich in what can break a literal or a script.
std::string RandomText(std::mt19937& rng, size_t max_length) {
  static const char32_t kSpecial[] = {
      '"', '\'', '\\', '\n', '\r', 0x2028, 0x2029, 0,       '\t',   0x1B, 0x7F, '<', '/',
      '`', '$',  '{',  '}',  ')',  ';',    0x4E2D, 0x1F600, 0xFEFF, 0x85, 'u',  'x', '0'};
  std::uniform_int_distribution<size_t> length(0, max_length);
  std::uniform_int_distribution<int> kind(0, 3);
  // Both bounds of the distribution are inclusive, hence the size minus one.
  std::uniform_int_distribution<size_t> special(0, std::size(kSpecial) - 1);
  std::uniform_int_distribution<char32_t> any(1, 0x10FFFF);
  std::string out;
  for (size_t n = length(rng); n > 0; --n) {
    // Kind 0 gives printable ASCII (0x20 to 0x7E), 1 any code point, 2 and 3 a special one, so
    // about half of the text is special.
    char32_t c;
    switch (kind(rng)) {
      case 0:
        c = static_cast<char32_t>(0x20 + rng() % 0x5F);
        break;
      case 1:
        c = any(rng);
        break;
      default:
        c = kSpecial[special(rng)];
    }
    // Surrogates have no valid UTF-8 form; left in, they would be replaced on the way and the
    // comparison would fail.
    if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

class CallbackJsTest : public ::testing::Test {
 protected:
  // The base address itself holds an apostrophe, a double quote and a backslash, so the address
  // argument of sendserver is put to the same test as the texts.
  void SetUp() override { setenv("VELMORA_REPORT_BASE", "https://bank.test/a'b\"c\\/", 1); }
  void TearDown() override { unsetenv("VELMORA_REPORT_BASE"); }

  std::vector<std::string> Callbacks(const std::string& body) {
    page_->scripts.clear();
    ScriptDispatcher(services_, {}).ReceiveJson("JKEventHandler", body, page_);
    return page_->scripts;
  }

  RecordingServices services_;
  std::shared_ptr<RecordingSink> page_ = std::make_shared<RecordingSink>();
};

TEST_F(CallbackJsTest, RandomTextsArriveUnchanged) {
  std::mt19937 rng(20261217);
  for (int round = 0; round < 400; ++round) {
    // Rounds 0, 50, 100 and so on allow up to 5000 code points, the others 40.
    const std::string a = RandomText(rng, round % 50 == 0 ? 5000 : 40);
    const std::string b = RandomText(rng, 40);
    SCOPED_TRACE(JsonText(a) + " / " + JsonText(b));

    // `a` travels in through the message body and `b` through the service; both must come back in
    // one call.
    services_.key_info = b;
    auto scripts = Callbacks(R"({"methodName":"getkeyinfo","params":)" + JsonText(a) + "}");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(Evaluate(scripts[0]), (std::vector<std::string>{a, b}));

    services_.macos = a;
    scripts = Callbacks(R"({"methodName":"getmacos"})");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(Evaluate(scripts[0]), (std::vector<std::string>{a}));

    services_.reports = {b, a, ""};
    scripts = Callbacks(R"({"methodName":"deviceinfo","params":""})");
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(Evaluate(scripts[0]),
              (std::vector<std::string>{b, "https://bank.test/a'b\"c\\/maccollect"}));
    EXPECT_EQ(Evaluate(scripts[1]),
              (std::vector<std::string>{a, "https://bank.test/a'b\"c\\/deviceinfo"}));
  }
}

// Bytes that are not UTF-8 cannot reach a script as they are: each becomes U+FFFD, and the
// rest of the text arrives unchanged.
TEST_F(CallbackJsTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in, out;
  };
  // Replacement goes byte by byte: C0 AF gives two U+FFFD, the encoded surrogate ED A0 80 three,
  // the cut-off E4 B8 two. The last case is valid and stays as it is; its explicit length keeps
  // the leading NUL.
  const std::vector<Case> cases = {
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF'", "\xEF\xBF\xBD\xEF\xBF\xBD'"},
      {"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"x\xE4\xB8", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("\0\xE2\x80\xA8", 4), std::string("\0\xE2\x80\xA8", 4)},
  };
  for (const Case& c : cases) {
    services_.macos = c.in;
    const auto scripts = Callbacks(R"({"methodName":"getmacos"})");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(Evaluate(scripts[0]), (std::vector<std::string>{c.out}));
  }
}

TEST_F(CallbackJsTest, VeryLongTextsStayOneCall) {
  std::mt19937 rng(7);
  std::string text;
  // The text passes 4 MiB by less than one more random piece, at most 4096 code points of four
  // bytes.
  while (text.size() < (4u << 20))
    text += RandomText(rng, 4096);
  services_.macos = text;
  const auto scripts = Callbacks(R"({"methodName":"getmacos"})");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(Evaluate(scripts[0]), (std::vector<std::string>{text}));
}

}  // namespace
