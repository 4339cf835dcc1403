// Where the Resources folder is, and the last path component of an address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/res_path.h"

namespace {

// Checks two string helpers: the folder lookup against an environment variable, and the file name
// taken from an address. The variable is changed between calls in one process, so GetResPath has
// to read it anew each time.
TEST(ResPathTest, ResourcesFolderAlwaysEndsInASlash) {
  struct Case {
    const char* env;  // VELMORA_RESOURCES, or null for the bundle's own folder
    const char* expected;
  };
  const Case cases[] = {
      {"/srv/velmora/Resources", "/srv/velmora/Resources/"},
      {"/srv/velmora/Resources/", "/srv/velmora/Resources/"},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    if (c.env)
      setenv("VELMORA_RESOURCES", c.env, 1);
    else
      unsetenv("VELMORA_RESOURCES");
    const std::string path = GetResPath();
    // Stops the test here because back() on an empty string is undefined.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '/');
    // An empty variable counts as unset, so both null rows expect the bundle's folder.
    if (c.expected)
      EXPECT_EQ(path, c.expected);
    else
      EXPECT_EQ(path, GetBundlePath() + "Resources/");
  }
  unsetenv("VELMORA_RESOURCES");
}

TEST(ResPathTest, GetResNameCases) {
  struct Case {
    const char* url;
    const char* expected;
  };
  // The query is dropped before the last slash is sought: "setup.pkg?dir=a/b" gives "setup.pkg",
  // not "b". With nothing after that slash, the whole address without its query comes back.
  const Case cases[] = {
      {"https://bank.example/pkg/setup.pkg?v=3&x=a/b", "setup.pkg"},
      {"https://bank.example/pkg/setup.pkg", "setup.pkg"},
      {"setup.pkg", "setup.pkg"},
      {"setup.pkg?dir=a/b", "setup.pkg"},
      {"https://bank.example/pkg/", "https://bank.example/pkg/"},
      {"https://bank.example/pkg/?name=x", "https://bank.example/pkg/"},
      {"", ""},
      {"?only=query", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(getresname(c.url), c.expected) << "url: " << c.url;
}

}  // namespace
