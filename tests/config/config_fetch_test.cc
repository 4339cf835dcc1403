// The configuration fetch end to end: the demo bank on loopback enciphers its document for
// the test's key, the client downloads, deciphers, stores and answers the page.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "assistant/config_decrypt.h"
#include "assistant/config_document.h"
#include "assistant/config_update.h"
#include "assistant/downloader.h"
#include "tests/config/recording_sink.h"
#include "tests/config/temp_dir.h"
#include "tests/config/test_cipher.h"

namespace {

// The demo bank, started for the test with a settings file of the test's own.
class DemoBankProcess {
 public:
  // Spawns the bank, then waits for it to write its base address to url_file. A failed spawn is
  // recorded as a test failure, not thrown, and leaves pid_ at 0 and base_ empty.
  explicit DemoBankProcess(const std::string& settings, const std::string& url_file) {
    const std::string program = VELMORA_DEMOBANK;
    const char* argv[] = {program.c_str(), "--settings",     settings.c_str(),
                          "--url-file",    url_file.c_str(), nullptr};
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD GLib would detach the child, and the destructor could not wait for
    // it.
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                       nullptr, nullptr, &pid_, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    // The file may not exist yet, so it is opened anew each round; 500 rounds of 10 ms give the
    // bank about 5 s.
    for (int i = 0; i < 500 && base_.empty(); ++i) {
      std::ifstream in(url_file);
      std::getline(in, base_);
      if (base_.empty())
        g_usleep(10000);
    }
    EXPECT_FALSE(base_.empty()) << "the demo bank did not start";
  }
  ~DemoBankProcess() {
    // pid_ is still 0 after a failed spawn, and kill(0, ...) would signal the test's own process
    // group.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Blocks until the bank has exited, so once the object is gone its port no longer answers.
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
  }
  const std::string& base() const { return base_; }

 private:
  GPid pid_ = 0;
  std::string base_;
};

class ConfigFetchTest : public ::testing::Test {
 protected:
  // The bank and the client are given the same settings file, so gateway id and key agree. The
  // file has to be written before the bank starts, and the server base can be set only once the
  // bank has reported its address.
  void SetUp() override {
    resources_ = std::make_unique<TempDir>();
    setenv("VELMORA_RESOURCES", resources_->path().c_str(), 1);
    const std::string settings = config_.Write(
        "velmora.conf",
        "gateway_id = 2718\nconfig_private_key = " + testing_cipher::ConfigKeyPath() + "\n");
    setenv("VELMORA_SETTINGS", settings.c_str(), 1);
    bank_ = std::make_unique<DemoBankProcess>(settings, config_.File("url"));
    UseServerBase(bank_->base() + "Assistant_Manage_Interface_Tarnis/");
  }
  void TearDown() override {
    bank_.reset();
    // Also clears the overrides that single tests set, so that none reaches the next test.
    for (const char* name : {"VELMORA_RESOURCES", "VELMORA_SETTINGS", "VELMORA_SERVER_BASE",
                             "VELMORA_GATEWAY_ID", "VELMORA_CONFIG_PRIVATE_KEY"}) {
      unsetenv(name);
    }
  }
  static void UseServerBase(const std::string& base) {
    setenv("VELMORA_SERVER_BASE", base.c_str(), 1);
  }

  // Runs UpdateXML for a page and waits for its network state.
  std::shared_ptr<RecordingSink> Fetch() {
    auto page = std::make_shared<RecordingSink>();
    UpdateXML(page);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // rfind with position 0 tests for a prefix. Looking at the last script lets the list arrive
    // first without ending the wait.
    while (page->scripts.empty() || page->scripts.back().rfind("check_net(", 0) != 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no check_net";
        break;
      }
      if (!g_main_context_iteration(nullptr, FALSE))
        g_usleep(1000);
    }
    return page;
  }
  std::string Stored() const { return resources_->Read("getXML4.txt"); }

  TempDir config_;
  std::unique_ptr<TempDir> resources_;
  std::unique_ptr<DemoBankProcess> bank_;
};

TEST_F(ConfigFetchTest, FetchStoresTheDocumentAndAnswersThePage) {
  auto page = Fetch();
  ASSERT_EQ(page->scripts.size(), 2u);
  EXPECT_EQ(page->scripts[0].rfind("AddCheckitem(\"[{\\\"id\\\":\\\"safe\\\"", 0), 0u)
      << page->scripts[0];
  EXPECT_EQ(page->scripts[1], "check_net(\"1\")");

  const XmlDocument stored = ReadStoredConfig();
  const XmlElement root = stored.Root();
  EXPECT_EQ(root.Children("data").size(), 4u);
  EXPECT_EQ(root.Children("item").size(), 5u);
  for (const auto& item : root.Children("item")) {
    EXPECT_FALSE(item.Children("installer").empty());
    EXPECT_FALSE(item.Children("file").empty());
  }
  ASSERT_EQ(root.Children("appinfo").size(), 1u);
  EXPECT_EQ(root.Children("appinfo")[0].Children("detect").size(), 1u);

  // A fresh load_url makes sure that the address compared below was not left in m_url by an
  // earlier read.
  m_url = load_url();
  EXPECT_TRUE(GetXml());
  EXPECT_EQ(m_url.fields[load_url::kBankUrl], bank_->base() + "#/login");

  // A redirect to the configuration stores it just the same.
  std::filesystem::remove(get_xml_path());
  // The stored document was removed just before, so the five items must come from the redirected
  // download.
  UseServerBase(bank_->base() + "Assistant_Manage_Interface_Tarnis/__variant/redirect/");
  Fetch();
  EXPECT_EQ(ReadStoredConfig().Root().Children("item").size(), 5u);
}

TEST_F(ConfigFetchTest, BadAnswersLeaveTheStoredDocumentAsItWas) {
  const std::string previous =
      "<config><data name=\"bank_url\">https://previous/</data>"
      "<item type=\"safe\" name=\"previous\"/></config>";
  const std::string previous_list =
      "AddCheckitem(\"[{\\\"id\\\":\\\"safe\\\",\\\"name\\\":"
      "\\\"previous\\\"}]\")";
  const std::string assistant = bank_->base() + "Assistant_Manage_Interface_Tarnis/";
  // A null gateway or key leaves the value from the settings file in force. key is only a switch:
  // its text is not used, and the loop takes OtherKeyPath instead.
  struct Case {
    const char* what;
    std::string base;
    const char* gateway = nullptr;
    const char* key = nullptr;
  };
  const Case cases[] = {
      {"garbage", assistant + "__variant/garbage/"},
      {"truncated", assistant + "__variant/truncated/"},
      {"HTML error page", assistant + "__variant/html/"},
      {"empty body", assistant + "__variant/empty/"},
      {"huge body", assistant + "__variant/huge/"},
      {"suggested another name", assistant + "__variant/wrongname/"},
      {"wrong gateway id", assistant, "9999"},
      {"another key", assistant, nullptr, "other"},
  };
  for (const auto& c : cases) {
    // Written again for each case, so a document overwritten in one case cannot affect the next.
    resources_->Write("getXML4.txt", previous);
    UseServerBase(c.base);
    if (c.gateway)
      setenv("VELMORA_GATEWAY_ID", c.gateway, 1);
    if (c.key)
      setenv("VELMORA_CONFIG_PRIVATE_KEY", testing_cipher::OtherKeyPath().c_str(), 1);
    auto page = Fetch();
    // Cleared at once, or the following cases would run with the wrong gateway or key.
    unsetenv("VELMORA_GATEWAY_ID");
    unsetenv("VELMORA_CONFIG_PRIVATE_KEY");
    EXPECT_EQ(Stored(), previous) << c.what;
    // A completed download is reported as such; the list is the stored one.
    EXPECT_EQ(page->scripts, (std::vector<std::string>{previous_list, "check_net(\"1\")"}))
        << c.what;
  }
  // The wrong name went beside it, where no reader looks.
  EXPECT_TRUE(std::filesystem::exists(resources_->File("other.txt")));
}

// What the demo bank answers at the configuration address for a given gateway header.
std::string Answer(const std::string& address) {
  std::string body;
  bool done = false;
  // The downloader is not kept here, so the running download has to keep itself alive. A failure
  // ends the wait with an empty body.
  Downloader::Create()->asynchronousDownload(
      address, [&](const DownloadError&) { done = true; },
      [&](std::string_view b, const std::string&) {
        body = b;
        done = true;
      });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the download of " << address << " did not end within 30 s";
      break;
    }
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  }
  return body;
}

TEST_F(ConfigFetchTest, DemoBankAnswersOnlyTheClientsGateway) {
  const std::string address = ConfigAddress();
  // value_or("") lets a failed decryption and an empty document fail the same check.
  EXPECT_FALSE(DecryptConfig(Answer(address)).value_or("").empty());
  // "27180" begins with the right id 2718, so a comparison of the prefix alone would be caught.
  // The variable stays set after the loop; TearDown clears it.
  for (const char* gateway : {"9999", "", "27180"}) {
    setenv("VELMORA_GATEWAY_ID", gateway, 1);
    EXPECT_EQ(Answer(address), "unknown gateway application\n") << gateway;
  }
}

TEST_F(ConfigFetchTest, FailedDownloadAnswersOnlyTheNetworkState) {
  resources_->Write("getXML4.txt", "<c><item type=\"safe\" name=\"kept\"/></c>");
  bank_.reset();  // nothing listens at its port any more
  auto page = Fetch();
  // One script is expected although a stored item exists: after a failure the list is not sent.
  EXPECT_EQ(page->scripts, (std::vector<std::string>{"check_net(\"0\")"}));
  EXPECT_EQ(Stored(), "<c><item type=\"safe\" name=\"kept\"/></c>");
}

TEST_F(ConfigFetchTest, APageThatHasGoneGetsNothingButTheDocumentIsStored) {
  auto page = std::make_shared<RecordingSink>();
  UpdateXML(page);
  // Drops the test's reference while the download is still under way. With no page to report the
  // end, the loop below watches for the stored file.
  page.reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(get_xml_path()) && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  }
  EXPECT_EQ(ReadStoredConfig().Root().Children("item").size(), 5u);
}

}  // namespace
