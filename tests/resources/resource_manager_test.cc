/*
 * Checks how a resource manager walks its providers, using scripted ones that give a preset answer
 * and write what they see into a shared log. A test adds providers, sends a URL through Fetch or
 * StartRequest, then compares the engine's view (return value, callback counts, body) with the
 * log. The log is written on the IO thread and read on the test thread, so the engine must have
 * settled before a test reads it.
 */
#include <atomic>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_resource_manager.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "tests/resources/fetch_helper.h"
#include "tests/resources/test_engine.h"

namespace {

using velmora_test::Fetch;

// A provider that records the requests it sees and answers them as told.
class ScriptedProvider : public CefResourceManager::Provider {
 public:
  // kDecline returns false; every other answer returns true and so claims the request. kKeep
  // claims without answering, which leaves the engine's callback open until something else ends
  // the request.
  enum class Answer { kDecline, kServe, kPassOn, kStop, kKeep, kServeTwice };
  ScriptedProvider(std::string name, Answer answer, std::vector<std::string>* log)
      : name_(std::move(name)), answer_(answer), log_(log) {}
  ~ScriptedProvider() override { log_->push_back(name_ + " destroyed"); }

  bool OnRequest(CefRefPtr<CefResourceManager::Request> request) override {
    log_->push_back(name_ + " " + request->url());
    switch (answer_) {
      case Answer::kDecline:
        return false;
      case Answer::kServe:
        request->Continue(Handler());
        return true;
      case Answer::kServeTwice:
        request->Continue(Handler());
        request->Continue(nullptr);
        request->Stop();
        return true;
      case Answer::kPassOn:
        request->Continue(nullptr);
        return true;
      case Answer::kStop:
        request->Stop();
        return true;
      case Answer::kKeep:
        kept_.push_back(request);
        return true;
    }
    return false;
  }
  void OnRequestCanceled(CefRefPtr<CefResourceManager::Request> request) override {
    log_->push_back(name_ + " canceled " + request->url());
  }

  std::vector<CefRefPtr<CefResourceManager::Request>> kept_;

 private:
  CefRefPtr<CefResourceHandler> Handler() {
    // The body is the provider's own name, so r.body tells a test who served it.
    return new CefStreamResourceHandler("text/plain",
                                        CefStreamReader::CreateForData(name_.data(), name_.size()));
  }
  const std::string name_;
  const Answer answer_;
  std::vector<std::string>* const log_;
};

using Answer = ScriptedProvider::Answer;

class ResourceManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Releasing the manager leads to provider destructors on the IO thread, which write to log_.
    // The flush lets them finish while log_ still exists.
    manager_ = nullptr;
    engine_.Flush();
  }
  ScriptedProvider* Add(const std::string& name,
                        Answer answer,
                        int order,
                        const std::string& identifier = {}) {
    // The manager holds the provider; the returned raw pointer is good until that provider is
    // removed or the manager goes.
    auto* p = new ScriptedProvider(name, answer, &log_);
    manager_->AddProvider(p, order, identifier);
    engine_.Flush();
    return p;
  }

  velmora_test::TestEngine engine_;
  std::vector<std::string> log_;
  CefRefPtr<CefResourceManager> manager_ = new CefResourceManager();
};

// Run order is a, b (both 1, a added first), then c, d (both 5). The refusal of c and the
// Continue(nullptr) of b both lead to the next provider; d serves, so e at 9 is never asked.
TEST_F(ResourceManagerTest, ProvidersRunByOrderThenByArrival) {
  Add("c", Answer::kDecline, 5);
  Add("a", Answer::kDecline, 1);
  Add("b", Answer::kPassOn, 1);
  Add("d", Answer::kServe, 5);
  Add("e", Answer::kServe, 9);
  const auto r = Fetch(engine_, manager_, "x://h/p?q=1#f");
  EXPECT_EQ(r.body, "d");
  EXPECT_EQ(log_, (std::vector<std::string>{"a x://h/p", "b x://h/p", "c x://h/p", "d x://h/p"}));
}

TEST_F(ResourceManagerTest, StopEndsWithoutFurtherProviders) {
  Add("a", Answer::kStop, 1);
  Add("b", Answer::kServe, 2);
  const auto r = Fetch(engine_, manager_, "x://h/");
  EXPECT_EQ(r.before_load, RV_CONTINUE_ASYNC);
  EXPECT_EQ(r.continued, 1);
  EXPECT_FALSE(r.has_handler);
  EXPECT_EQ(log_, (std::vector<std::string>{"a x://h/"}));
}

// Had the later Continue(nullptr) counted, b would have been asked and the log would hold two
// entries.
TEST_F(ResourceManagerTest, OnlyTheFirstAnswerOfAClaimCounts) {
  Add("a", Answer::kServeTwice, 1);
  Add("b", Answer::kServe, 2);
  const auto r = Fetch(engine_, manager_, "x://h/");
  EXPECT_EQ(r.continued, 1);
  EXPECT_EQ(r.body, "a");
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(ResourceManagerTest, PassedOnByAllGoesToTheEngine) {
  Add("a", Answer::kPassOn, 1);
  Add("b", Answer::kDecline, 2);
  const auto r = Fetch(engine_, manager_, "x://h/");
  EXPECT_EQ(r.before_load, RV_CONTINUE_ASYNC);
  EXPECT_EQ(r.continued, 1);
  EXPECT_FALSE(r.has_handler);
  // Nobody claims at all: the engine goes on at once.
  log_.clear();
  // Both a and b were added under the empty identifier that Add uses by default, so this removes
  // them together.
  manager_->RemoveProviders(std::string());
  Add("c", Answer::kDecline, 1);
  const auto r2 = Fetch(engine_, manager_, "x://h/");
  EXPECT_EQ(r2.before_load, RV_CONTINUE);
  EXPECT_EQ(r2.continued, 0);
}

TEST_F(ResourceManagerTest, RemovingProvidersCancelsAndStopsTheirRequests) {
  ScriptedProvider* keeper = Add("k", Answer::kKeep, 1, "keep");
  Add("s", Answer::kServe, 2, "serve");
  CefRefPtr<CefRequest> request = velmora_test::MakeRequest("x://h/");
  CefRefPtr<velmora_test::RecordingCallback> callback = new velmora_test::RecordingCallback();
  velmora_test::StartRequest(engine_, manager_, request, callback);
  engine_.Flush();
  EXPECT_EQ(callback->continued(), 0);
  // Taken before the removal: afterwards keeper points to a destroyed provider and its kept_ is
  // gone.
  CefRefPtr<CefResourceManager::Request> held = keeper->kept_.front();
  manager_->RemoveProviders("keep");
  engine_.Flush();
  EXPECT_EQ(callback->continued(), 1);
  // A late answer from the removed provider is ignored.
  held->Continue(nullptr);
  engine_.Flush();
  EXPECT_EQ(callback->continued(), 1);
  // There is no line from s: a removed provider's request is stopped, not handed to the next
  // provider.
  EXPECT_EQ(log_, (std::vector<std::string>{"k x://h/", "k canceled x://h/", "k destroyed"}));
  // The other provider stays.
  EXPECT_EQ(Fetch(engine_, manager_, "x://h/").body, "s");
}

TEST_F(ResourceManagerTest, LastReleaseDestroysOnTheIOThread) {
  class ThreadProbe : public CefResourceManager::Provider {
   public:
    explicit ThreadProbe(std::atomic<int>* where) : where_(where) {}
    // 0 means not destroyed yet, 1 destroyed on the IO thread, 2 on another thread.
    ~ThreadProbe() override { *where_ = CefCurrentlyOn(TID_IO) ? 1 : 2; }
    bool OnRequest(CefRefPtr<CefResourceManager::Request>) override { return false; }
    std::atomic<int>* where_;
  };
  std::atomic<int> where{0};
  manager_->AddProvider(new ThreadProbe(&where), 0, "");
  engine_.Flush();
  manager_ = nullptr;  // released here, on the test's own thread
  // The destructor writes through a pointer to the local where, so it has to run before the test
  // returns.
  engine_.Flush();
  EXPECT_EQ(where, 1);
}

TEST_F(ResourceManagerTest, MimeResolverAndUrlFilter) {
  CefRefPtr<CefResourceManager::Request> seen;
  class Grab : public CefResourceManager::Provider {
   public:
    explicit Grab(CefRefPtr<CefResourceManager::Request>* out) : out_(out) {}
    bool OnRequest(CefRefPtr<CefResourceManager::Request> request) override {
      *out_ = request;
      request->Continue(nullptr);
      return true;
    }
    CefRefPtr<CefResourceManager::Request>* out_;
  };
  manager_->AddProvider(new Grab(&seen), 0, "");
  // The extension is read after query and fragment are cut: a.JS?x=.css is text/javascript. In
  // v1.2/file the dot belongs to a folder, so there is no extension, and text/html is the
  // fallback.
  struct Case {
    const char* url;
    const char* filtered;
    const char* mime;
  } cases[] = {
      {"browser://local/", "browser://local/", "text/html"},
      {"browser://local/a.JS?x=.css", "browser://local/a.JS", "text/javascript"},
      {"http://cache/img/a.png#frag.txt", "http://cache/img/a.png", "image/png"},
      {"http://cache/v1.2/file", "http://cache/v1.2/file", "text/html"},
      {"http://cache/clip.webm", "http://cache/clip.webm", "video/webm"},
      {"http://cache/x.unknownext", "http://cache/x.unknownext", "text/html"},
      {"browser://local/A%20B.html", "browser://local/A%20B.html", "text/html"},
  };
  for (const Case& c : cases) {
    Fetch(engine_, manager_, c.url);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->url(), c.filtered) << c.url;
    EXPECT_EQ(seen->mime_type_resolver()(seen->url()), c.mime) << c.url;
    EXPECT_EQ(seen->request()->GetURL().ToString(), c.url);
  }
  manager_->SetUrlFilter([](const std::string& url) { return url + "!"; });
  manager_->SetMimeTypeResolver([](const std::string&) { return std::string("x/y"); });
  Fetch(engine_, manager_, "a://b/c?d");
  EXPECT_EQ(seen->url(), "a://b/c!");
  EXPECT_EQ(seen->mime_type_resolver()("z"), "x/y");
}

}  // namespace
