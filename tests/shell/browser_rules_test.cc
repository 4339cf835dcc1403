// The bank browser's rules that need no window: the error page, the page zoom and where
// a download goes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "include/cef_parser.h"
#include "shell/download_target.h"
#include "shell/error_page.h"
#include "shell/page_zoom.h"

namespace {

// Undoes HtmlDataAddress step by step: cuts the prefix, removes the percent escapes, then decodes
// the Base64. A failed decode returns a marker text, so the caller's comparison fails with
// something readable.
std::string DecodeDataAddress(const std::string& address) {
  const std::string prefix = "data:text/html;base64,";
  EXPECT_EQ(address.compare(0, prefix.size(), prefix), 0) << address;
  // The normal rule alone leaves escaped '+', '/' and '=' as they are, so the path separator and
  // special character rules are needed to get plain Base64 back.
  CefString base64 = CefURIDecode(
      address.substr(prefix.size()), false,
      static_cast<cef_uri_unescape_rule_t>(UU_NORMAL | UU_SPACES | UU_PATH_SEPARATORS |
                                           UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS));
  CefRefPtr<CefBinaryValue> bytes = CefBase64Decode(base64);
  if (!bytes)
    return "<undecodable>";
  // Sized from the byte count, not from a terminator, so bytes that are not valid UTF-8 come back
  // unchanged.
  std::string text(bytes->GetSize(), '\0');
  bytes->GetData(text.data(), text.size(), 0);
  return text;
}

TEST(ErrorPage, NamesTheAddressTheErrorAndTheCode) {
  EXPECT_EQ(ErrorPageHtml("http://bank.invalid/login", "ERR_NAME_NOT_RESOLVED", -105),
            "<html><body bgcolor=\"white\"><h2>Failed to load URL http://bank.invalid/login "
            "with error ERR_NAME_NOT_RESOLVED (-105).</h2></body></html>");
}

// Both texts are escaped alike, quotes and ampersands included, while characters outside ASCII
// pass through. An empty error text leaves two spaces before the code, since the wording around it
// is fixed.
TEST(ErrorPage, MarkupFromTheAddressOrTheErrorTextStaysText) {
  struct Case {
    const char* url;
    const char* error;
    const char* expected_heading;
  } cases[] = {
      {"nosuch:<script>alert(1)</script>", "ERR_UNKNOWN_URL_SCHEME",
       "Failed to load URL nosuch:&lt;script&gt;alert(1)&lt;/script&gt; with error "
       "ERR_UNKNOWN_URL_SCHEME (-1)."},
      {"http://x/?a=1&b=\"2\"&c='3'", "<b>bold</b>",
       "Failed to load URL http://x/?a=1&amp;b=&quot;2&quot;&amp;c=&#39;3&#39; with error "
       "&lt;b&gt;bold&lt;/b&gt; (-1)."},
      {"http://银行.example/页面", "",
       "Failed to load URL http://银行.example/页面 with error  (-1)."},
  };
  for (const Case& c : cases) {
    std::string html = ErrorPageHtml(c.url, c.error, -1);
    EXPECT_EQ(html, std::string("<html><body bgcolor=\"white\"><h2>") + c.expected_heading +
                        "</h2></body></html>");
  }
}

TEST(ErrorPage, DataAddressCarriesThePageBytesUnchanged) {
  // Base64 text holds '+', '/' and '=', which the address must keep meaning the same.
  for (const std::string& html :
       {ErrorPageHtml("http://bank.example/a?b=c", "ERR_CONNECTION_REFUSED", -102),
        std::string("\xff\xfe\xfd>>>???"), std::string("页面 & <x>")}) {
    std::string address = HtmlDataAddress(html);
    EXPECT_EQ(address.find_first_of(" +"), std::string::npos) << address;
    EXPECT_EQ(DecodeDataAddress(address), html);
  }
}

// Where the setting is read, the level is (stored - 100) / 25, with no limit applied: 110 gives
// 0.4, 0 gives -4.0 and 400 gives 12.0.
TEST(PageZoom, StoredIndexGivesTheLevelExceptOnLocalAndVideoPages) {
  struct Case {
    const char* url;
    int stored;
    double level;
    bool reads_setting;
  } cases[] = {
      {"https://bank.example/", 50, -2.0, true},
      {"https://bank.example/", 75, -1.0, true},
      {"https://bank.example/", 100, 0.0, true},
      {"https://bank.example/", 110, 0.4, true},
      {"https://bank.example/", 125, 1.0, true},
      {"https://bank.example/", 150, 2.0, true},
      {"https://bank.example/", 200, 4.0, true},
      {"https://bank.example/", 0, -4.0, true},    // missing row or unreadable database
      {"https://bank.example/", 400, 12.0, true},  // taken as stored, unchecked
      {"browser://local/index.html", 150, 0.0, false},
      {"browser://localhost/x", 150, 0.0, false},  // the beginning alone counts
      {"https://bank.example/video2/play", 150, 0.0, false},
      {"https://bank.example/video2", 150, 2.0, true},  // needs the slashes on both sides
      {"https://bank.example/?next=browser://local/", 150, 2.0, true},
  };
  for (const Case& c : cases) {
    int reads = 0;
    // The setting comes through a callback, so it is fetched only when the address calls for it;
    // the counter checks for exactly one read or none.
    double level = PageZoomLevel(c.url, [&] {
      ++reads;
      return c.stored;
    });
    EXPECT_DOUBLE_EQ(level, c.level) << c.url << " " << c.stored;
    EXPECT_EQ(reads, c.reads_setting ? 1 : 0) << c.url;
  }
}

// Both kinds of slash separate components and the part after the last one is kept, so
// "../../.bashrc" gives ".bashrc". If that part is empty, as in "dir/", or is "..", the name falls
// back to "download", which keeps the target inside the folder.
TEST(DownloadTarget, OnlyTheLastPathComponentOfTheSuggestedName) {
  struct Case {
    const char* suggested;
    const char* path;
  } cases[] = {
      {"report.pdf", "/home/u/Downloads/report.pdf"},
      {"../../.bashrc", "/home/u/Downloads/.bashrc"},
      {"/etc/passwd", "/home/u/Downloads/passwd"},
      {"a\\b\\statement.csv", "/home/u/Downloads/statement.csv"},
      {"对账单 2026.pdf", "/home/u/Downloads/对账单 2026.pdf"},
      {"dir/", "/home/u/Downloads/download"},
      {"..", "/home/u/Downloads/download"},
      {"", "/home/u/Downloads/download"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DownloadTargetPath("/home/u/Downloads", c.suggested), c.path) << c.suggested;
  // A folder that already ends in a slash must not get a second one.
  EXPECT_EQ(DownloadTargetPath("/home/u/Downloads/", "x.pdf"), "/home/u/Downloads/x.pdf");
}

}  // namespace
