// Which addresses are routed to the application, and back.
#include "engine/url_routing.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlRoutingTest, PrefixesNeedAnHttpAddressWithAHost) {
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"http://cache/", "http://cache/"},
      {"http://cache", "http://cache/"},
      {"HTTP://Cache/Img/", "http://cache/Img/"},
      {"https://cache/x", "https://cache/x"},
      {"http://", nullptr},
      {"http:///x", nullptr},
      {"ftp://cache/", nullptr},
      {"cache/", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    auto normalized = engine::NormalizeRoutedPrefix(c.in);
    if (c.out) {
      ASSERT_TRUE(normalized.has_value()) << c.in;
      EXPECT_EQ(*normalized, c.out) << c.in;
    } else {
      EXPECT_FALSE(normalized.has_value()) << c.in;
    }
  }
}

TEST(UrlRoutingTest, RoutedAddressesTravelUnderTheEnginesSchemesAndComeBack) {
  const std::vector<std::string> prefixes = {"http://cache/", "https://secure.example/api/"};
  struct Case {
    const char* uri;
    const char* routed;  // "" when not routed
    const char* original;
  } cases[] = {
      {"http://cache/img/a.png", "velmora-http://cache/img/a.png", "http://cache/img/a.png"},
      {"http://CACHE/a.js?x=1#f", "velmora-http://cache/a.js?x=1#f", "http://cache/a.js?x=1#f"},
      // Upgraded by an https page: routed as the http address it was written as.
      {"https://cache/img/a.png", "velmora-http://cache/img/a.png", "http://cache/img/a.png"},
      {"https://secure.example/api/v1", "velmora-https://secure.example/api/v1",
       "https://secure.example/api/v1"},
      {"http://secure.example/api/v1", "", ""},
      {"http://cache.evil.example/a", "", ""},
      {"http://cachex/a", "", ""},
      {"http://other/cache/", "", ""},
      {"browser://local/", "", ""},
  };
  for (const Case& c : cases) {
    std::string routed = engine::RoutedUriFor(c.uri, prefixes);
    EXPECT_EQ(routed, c.routed) << c.uri;
    if (!routed.empty()) {
      EXPECT_EQ(engine::OriginalUriFor(routed), c.original) << c.uri;
    }
  }
  EXPECT_EQ(engine::OriginalUriFor("http://cache/a"), "http://cache/a");
  EXPECT_EQ(engine::RoutedUriFor("http://cache/a", {}), "");
}

// A page's requests in order: a routed document is rewritten once, and its second
// request right after (its bytes shown under its own address) goes out as it is; every
// other request is routed by its prefix.
TEST(PageRoutingTest, RoutedDocumentIsRewrittenOnceThenShownUnderItsOwnAddress) {
  const std::vector<std::string> prefixes = {"http://cache/"};
  engine::PageRouting routing;
  struct Step {
    const char* uri;
    bool is_document;
    const char* routed;
  } steps[] = {
      {"http://cache/a.html", true, "velmora-http://cache/a.html"},
      {"http://cache/a.html", true, ""},  // the bytes, for the page's own address
      {"http://cache/a.css", false, "velmora-http://cache/a.css"},
      {"http://cache/a.html", false, "velmora-http://cache/a.html"},  // fetched by the page
      {"http://cache/a.html", true, "velmora-http://cache/a.html"},   // a reload
      {"http://cache/a.html", true, ""},
      // A failed routed document followed by another page: the next visit is routed again.
      {"http://cache/none.html", true, "velmora-http://cache/none.html"},
      {"http://127.0.0.1:8080/", true, ""},
      {"http://cache/none.html", true, "velmora-http://cache/none.html"},
      {"http://127.0.0.1:8080/", true, ""},
      {"http://127.0.0.1:8080/x.js", false, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.uri);
    EXPECT_EQ(routing.Route(step.uri, step.is_document, prefixes), step.routed);
  }
}

}  // namespace
