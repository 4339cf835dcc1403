/*
 * Tests the functions around the stored configuration document, getXML4.txt: reading addresses
 * into m_url, sending the component list to a page, comparing the installed executable's digest
 * and saving a new document. The fixture points VELMORA_RESOURCES at a temporary folder, so what
 * Store writes is what these functions read. m_url outlives a single call, so its fields are put
 * back to kBefore before a result is judged. RecordingSink takes the place of the page and keeps
 * the scripts sent to it. The last two tests store documents with entities and external
 * references.
 */
#include "assistant/config_document.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <optional>
#include <string>

#include "assistant/config_update.h"
#include "assistant/file_util.h"
#include "tests/config/recording_sink.h"
#include "tests/config/temp_dir.h"
#include "tests/config/tripwire.h"

namespace {

using Fields = std::array<std::optional<std::string>, load_url::kCount>;

class ConfigDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VELMORA_RESOURCES", dir_.path().c_str(), 1);
    // m_url is not part of the fixture, so values from an earlier test would otherwise still be
    // there.
    m_url.fields = kBefore;
  }
  void TearDown() override {
    unsetenv("VELMORA_RESOURCES");
    // Only one test sets this variable, but clearing it here also covers a test that stops early.
    unsetenv("VELMORA_INSTALLED_EXECUTABLE");
  }
  void Store(std::string_view document) { dir_.Write("getXML4.txt", document); }

  // The slots are bank_url, open_per_web, corp_url and load_url, in that order. Two are filled and
  // two unset, so a case can show both an old address surviving and an unset one staying unset.
  const Fields kBefore = {"old bank", std::nullopt, "old corp", std::nullopt};
  TempDir dir_;
};

TEST_F(ConfigDocumentTest, StoredFileLivesInTheResourcesFolder) {
  EXPECT_EQ(get_xml_path(), dir_.path() + "/getXML4.txt");
}

TEST_F(ConfigDocumentTest, GetXmlReadsTheAddressesOfDataEntries) {
  struct Case {
    const char* what;
    std::optional<std::string> document;  // nullopt: no stored file
    bool has_data;
    Fields after;
  };
  const Case cases[] = {
      {"no stored file", std::nullopt, false, kBefore},
      {"not XML", "<config><data name=\"bank_url\">x", false, kBefore},
      {"no data entry", "<config><item type=\"safe\"/></config>", false, kBefore},
      {"bank and corp only",
       "<c><data name=\"bank_url\">https://b/</data><data name=\"corp_url\">https://c/</data></c>",
       true,
       {"https://b/", std::nullopt, "https://c/", std::nullopt}},
      {"all four, root name free",
       "<anything><data name=\"load_url\">L</data><data name=\"open_per_web\">O</data>"
       "<data name=\"corp_url\">C</data><data name=\"bank_url\">B</data></anything>",
       true,
       {"B", "O", "C", "L"}},
      {"other names only", "<c><data name=\"BANK_URL\">x</data><data>y</data></c>", true, kBefore},
      {"a later entry wins",
       "<c><data name=\"bank_url\">1</data><data name=\"bank_url\">2</data></c>",
       true,
       {"2", std::nullopt, "old corp", std::nullopt}},
      {"only direct children of the root",
       "<c><item><data name=\"bank_url\">nested</data></item></c>", false, kBefore},
      {"text, character references, CDATA and child text",
       "<c><data name=\"open_per_web\"> a&amp;b&#x41;<![CDATA[<c>]]><i>d</i> </data></c>",
       true,
       {"old bank", " a&bA<c>d ", "old corp", std::nullopt}},
      {"an empty entry is an empty address",
       "<c><data name=\"load_url\"/></c>",
       true,
       {"old bank", std::nullopt, "old corp", ""}},
  };
  for (const auto& c : cases) {
    // Without this, the document of the case before would still be there for a case that stores
    // none.
    std::filesystem::remove(get_xml_path());
    if (c.document)
      Store(*c.document);
    m_url.fields = kBefore;
    // The result says whether the root has a data entry, not whether an address changed: unknown
    // names give true and leave the fields as they were.
    EXPECT_EQ(GetXml(), c.has_data) << c.what;
    EXPECT_EQ(m_url.fields, c.after) << c.what;
  }
  // A folder where the file should be reads as no document.
  std::filesystem::remove(get_xml_path());
  std::filesystem::create_directory(get_xml_path());
  EXPECT_FALSE(GetXml());
  EXPECT_EQ(ComponentList(), "");
  std::string type;
  EXPECT_FALSE(check_updata(type));
}

// What a page gets from AddCheckitem("..."): the literal's value, parsed as JSON.
Json::Value PageValue(const std::string& script) {
  const std::string head = "AddCheckitem(\"", tail = "\")";
  EXPECT_EQ(script.substr(0, head.size()), head);
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
  const std::string literal = script.substr(head.size(), script.size() - head.size() - tail.size());
  std::string value;
  // Undoes one level of escaping by dropping each backslash and keeping the character after it;
  // the JSON parser undoes the second level. A quote inside a name arrives as \\\" here, becomes
  // \" in value and ends as a plain quote.
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '\\') {
      ++i;
      EXPECT_TRUE(literal[i] == '\\' || literal[i] == '"') << literal;
    } else {
      // A bare quote would end the script's string literal early and leave the rest to run as
      // code.
      EXPECT_NE(literal[i], '"') << "unescaped quote in " << literal;
    }
    value.push_back(literal[i]);
  }
  Json::Value parsed;
  EXPECT_TRUE(Json::Reader().parse(value, parsed)) << value;
  return parsed;
}

TEST_F(ConfigDocumentTest, CheckItemSendsTheComponentList) {
  RecordingSink page;
  // No stored document, or no item: nothing is sent.
  CheckItem(page);
  Store("<c><data name=\"bank_url\">x</data></c>");
  CheckItem(page);
  EXPECT_TRUE(page.scripts.empty());

  Store(
      "<c><item type=\"safe\" name=\"安全控件\"><file local=\"/x\" md5=\"y\"/></item>"
      "<item type=\"0\" name='say \"hi\" \\o/'/><item name=\"no type\"/><item type=\"2\"/>"
      "<appinfo><item type=\"not a root item\"/></appinfo></c>");
  EXPECT_EQ(ComponentList(),
            "[{\"id\":\"safe\",\"name\":\"\\u5b89\\u5168\\u63a7\\u4ef6\"},"
            "{\"id\":\"0\",\"name\":\"say \\\"hi\\\" \\\\o/\"},"
            "{\"id\":\"\",\"name\":\"no type\"},{\"id\":\"2\",\"name\":\"\"}]");
  CheckItem(page);
  ASSERT_EQ(page.scripts.size(), 1u);
  const Json::Value list = PageValue(page.scripts[0]);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]["name"].asString(), "安全控件");
  EXPECT_EQ(list[1]["id"].asString(), "0");
  EXPECT_EQ(list[1]["name"].asString(), "say \"hi\" \\o/");
  // The file element inside the first item and other details of the document do not reach the
  // page.
  EXPECT_EQ(list[1].getMemberNames(), (std::vector<std::string>{"id", "name"}));
}

TEST_F(ConfigDocumentTest, SetPageSendsTheNetworkStateForPageZeroOnly) {
  RecordingSink page;
  Json::Value params;
  params["netState"] = "1";
  setPage(page, 0, params);
  setPage(page, 1, params);
  params["netState"] = "0";
  setPage(page, 0, params);
  // Three calls leave two scripts: the one for page 1 sends nothing.
  EXPECT_EQ(page.scripts, (std::vector<std::string>{"check_net(\"1\")", "check_net(\"0\")"}));
}

TEST_F(ConfigDocumentTest, CheckUpdataComparesTheInstalledExecutable) {
  const std::string exe = dir_.Write("Velmora", "release 1");
  // Makes the comparison use this small file instead of a program installed on the machine.
  setenv("VELMORA_INSTALLED_EXECUTABLE", exe.c_str(), 1);
  const std::string same = getFileMD5WithPath(exe);
  // Has the length of an MD5 digest in hex, so the comparison fails on content and not on length.
  const std::string other(32, '0');
  struct Case {
    std::string document;
    bool differs;
    std::string type;
  };
  // With no detect entry, type keeps the caller's value. With an entry that lacks the attribute,
  // type becomes empty, as the last case shows.
  const Case cases[] = {
      {"<c/>", false, "unchanged"},
      {"<c><appinfo/></c>", false, "unchanged"},
      {"<c><appinfo><detect md5=\"" + same + "\" type=\"0\"/></appinfo></c>", false, "0"},
      {"<c><appinfo><detect md5=\"" + other + "\" type=\"1\"/></appinfo></c>", true, "1"},
      // The last entry decides.
      {"<c><appinfo><detect md5=\"" + other + "\" type=\"1\"/></appinfo><appinfo><detect md5=\"" +
           same + "\" type=\"0\"/></appinfo></c>",
       false, "0"},
      // Digests compare as exact text.
      {"<c><appinfo><detect md5=\"" + std::string(same.size(), 'A') + "\"/></appinfo></c>", true,
       ""},
  };
  for (const auto& c : cases) {
    Store(c.document);
    // Set again for each case, because the call may leave it untouched and an older answer would
    // then pass for a new one.
    std::string type = "unchanged";
    EXPECT_EQ(check_updata(type), c.differs) << c.document;
    EXPECT_EQ(type, c.type) << c.document;
  }
}

TEST_F(ConfigDocumentTest, SaveConfigDocumentKeepsTheStoredDocumentUnlessItGetsAGoodOne) {
  const std::string good = "<c><data name=\"bank_url\">https://b/</data></c>";
  struct Case {
    const char* what;
    std::string document;
    std::string name;
    bool saved;
  };
  // Only the last part of the name is used: "../../elsewhere/getXML4.txt" is saved as getXML4.txt
  // in the resources folder. A name with nothing usable after the last slash, such as "sub/", is
  // refused.
  const Case cases[] = {
      {"empty", "", "getXML4.txt", false},
      {"not XML", "Bad Gateway", "getXML4.txt", false},
      {"cut short", good.substr(0, good.size() - 3), "getXML4.txt", false},
      {"no name", good, "", false},
      {"dot", good, ".", false},
      {"dot dot", good, "..", false},
      {"folder only", good, "sub/", false},
      {"good", good, "getXML4.txt", true},
      {"path in the name", good, "../../elsewhere/getXML4.txt", true},
  };
  for (const auto& c : cases) {
    // Puts a known document in place first, so a refused save can be seen to leave it whole.
    Store("<stored/>");
    EXPECT_EQ(SaveConfigDocument(c.document, c.name), c.saved) << c.what;
    EXPECT_EQ(dir_.Read("getXML4.txt"), c.saved ? good : "<stored/>") << c.what;
    if (c.saved) {
      // Readable by the user alone, whatever the umask.
      const auto perms = std::filesystem::status(dir_.path() + "/getXML4.txt").permissions();
      // The mask drops the special bits, and the rest must be exactly 0600.
      EXPECT_EQ(perms & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
          << c.what;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/../elsewhere"));
}

TEST_F(ConfigDocumentTest, EntitiesAndExternalReferencesReadNothing) {
  const std::string secret = dir_.Write("secret.txt", "TOP-SECRET");
  // Supplies the network addresses used below and tells at the end whether one was requested.
  Tripwire net;
  const std::string file_url = "file://" + secret;
  const std::string cases[] = {
      // External general entity from a file and from the network.
      "<!DOCTYPE c [<!ENTITY e SYSTEM \"" + file_url +
          "\">]><c><data name=\"bank_url\">&e;</data><item type=\"&e;\" name=\"&e;\"/></c>",
      "<!DOCTYPE c [<!ENTITY e SYSTEM \"" + net.Url("/e") +
          "\">]><c><data name=\"bank_url\">&e;</data></c>",
      // External DTD and external parameter entity.
      "<!DOCTYPE c SYSTEM \"" + net.Url("/c.dtd") + "\"><c><data name=\"bank_url\"/></c>",
      "<!DOCTYPE c [<!ENTITY % p SYSTEM \"" + net.Url("/p") +
          "\"> %p;]><c><data name=\"bank_url\"/></c>",
      // Internal entities stay unexpanded, nested ones included.
      "<!DOCTYPE c [<!ENTITY a \"TOP-SECRET\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
      "<c><data name=\"bank_url\">&b;</data><item type=\"x\" name=\"&a;\"/></c>",
      // XInclude is not processed.
      "<c xmlns:xi=\"http://www.w3.org/2001/XInclude\"><data name=\"bank_url\"><xi:include "
      "href=\"" +
          file_url + "\" parse=\"text\"/></data></c>",
  };
  for (const auto& document : cases) {
    Store(document);
    m_url.fields = kBefore;
    // The result is ignored on purpose: a document may be refused or read with gaps, and what
    // counts is that the marker text appears in neither output.
    GetXml();
    EXPECT_EQ(m_url.fields[0].value_or("").find("TOP-SECRET"), std::string::npos) << document;
    EXPECT_EQ(ComponentList().find("TOP-SECRET"), std::string::npos) << document;
  }
  // Asked once after all cases, so a failure here does not say which document caused it.
  EXPECT_FALSE(net.Touched());
}

TEST_F(ConfigDocumentTest, ExponentialEntityExpansionStaysSmall) {
  std::string dtd = "<!DOCTYPE c [<!ENTITY l0 \"lol\">";
  // Each level refers ten times to the one below. l0 has 3 characters, l1 would have 30, and l11
  // would reach 300 billion if expanded.
  for (int i = 1; i < 12; ++i) {
    dtd += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j)
      dtd += "&l" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  Store(dtd + "]><c><data name=\"bank_url\">&l11;</data><item type=\"&l11;\"/></c>");
  GetXml();
  // The limit leaves room for unexpanded references or an untouched old address, yet lies far
  // below even l3 at 3000 characters.
  EXPECT_LT(m_url.fields[0].value_or("").size(), 1000u);
  EXPECT_LT(ComponentList().size(), 1000u);
}

}  // namespace
