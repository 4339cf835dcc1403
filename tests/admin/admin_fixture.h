// Shared pieces of the administrator-rights tests: a temporary bundle with the stand-in
// installer, a recording page, a log watcher and a main-loop runner.
#pragma once

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/script_sink.h"
#include "assistant/system_log.h"

namespace admin_test {

// A page that records every script with the thread it ran on.
class ThreadRecordingSink : public ScriptSink {
 public:
  void Perform(const std::string& script) override {
    std::lock_guard<std::mutex> hold(lock_);
    scripts_.push_back(script);
    on_main_.push_back(static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid());
  }
  std::vector<std::string> scripts() {
    std::lock_guard<std::mutex> hold(lock_);
    return scripts_;
  }
  bool all_on_main() {
    std::lock_guard<std::mutex> hold(lock_);
    for (bool b : on_main_)
      if (!b)
        return false;
    return true;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> scripts_;
  std::vector<bool> on_main_;
};

// Collects the assistant's log lines while it lives.
class LogWatch {
 public:
  LogWatch() {
    SetAssistantLogObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(line);
    });
  }
  ~LogWatch() { SetAssistantLogObserver({}); }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  int count(const std::string& line) {
    int n = 0;
    for (const auto& l : lines())
      n += l == line;
    return n;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// Runs the default main context until done() or the time-out; returns done().
inline bool RunUntil(const std::function<bool()>& done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end)
    g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  return done();
}

// The runs the stand-in installer recorded: each its pid and arguments.
struct Run {
  pid_t pid = 0;
  std::vector<std::string> args;
};
inline std::vector<Run> RecordedRuns(const std::string& tool) {
  std::vector<Run> runs;
  std::ifstream in(tool + ".log");
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string field;
    Run run;
    std::getline(fields, field, '\t');
    run.pid = static_cast<pid_t>(std::stol(field));
    while (std::getline(fields, field, '\t'))
      run.args.push_back(field);
    runs.push_back(run);
  }
  return runs;
}

// Whether a process has been collected (no longer listed, not even as a zombie).
inline bool Collected(pid_t pid) {
  return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

// A copy of the stand-in installer at path that prints `bytes` bytes per run.
inline void InstallStandIn(const std::string& path, long long bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::copy_file(VELMORA_STAND_IN_INSTALLER, path,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(path, std::filesystem::perms(0755));
  std::ofstream(path + ".bytes") << bytes;
  std::filesystem::remove(path + ".log");
}

}  // namespace admin_test

#include <signal.h>
#include <sys/wait.h>

namespace admin_test {

// The demo bank on loopback for one test.
class DemoBank {
 public:
  DemoBank(const std::string& settings, const std::string& url_file) {
    const char* argv[] = {VELMORA_DEMOBANK, "--settings",     settings.c_str(),
                          "--url-file",     url_file.c_str(), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                       nullptr, &pid_, &error)) {
      g_error_free(error);
      return;
    }
    for (int i = 0; i < 500 && base_.empty(); ++i) {
      std::ifstream in(url_file);
      std::getline(in, base_);
      if (base_.empty())
        g_usleep(10000);
    }
  }
  ~DemoBank() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // "http://127.0.0.1:PORT/"
  const std::string& base() const { return base_; }
  std::string packages() const { return base_ + "Assistant_Manage_Interface_Tarnis/packages/"; }

 private:
  GPid pid_ = 0;
  std::string base_;
};

}  // namespace admin_test
