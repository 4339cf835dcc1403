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

}  // namespace
