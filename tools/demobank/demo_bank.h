// The demo bank's shared state and the route groups it serves.
#pragma once

#include <libsoup/soup.h>

#include <mutex>
#include <string>
#include <vector>

namespace demobank {

// Base path of the assistant server, as the bank deploys it.
inline constexpr const char* kAssistantPath = "/Assistant_Manage_Interface_Tarnis/";

struct DemoBank {
  SoupServer* server = nullptr;
  std::string base_url;       // "http://127.0.0.1:<port>/"
  std::string settings_file;  // the client's settings file (gateway id, key paths)

  // Events that pages and clients report; tests read them at GET /__events.
  void Record(const std::string& event);
  std::vector<std::string> Events();

 private:
  std::mutex lock_;
  std::vector<std::string> events_;
};

// The folder of the bank's data: $VELMORA_DEMOBANK_DATA, else the shipped data folder.
std::string DataFolder();

// Route groups, one file each.
void RegisterEventRoutes(DemoBank& bank);      // /__events, /__report
void RegisterLoginRoutes(DemoBank& bank);      // the bank's web site
void RegisterAssistantRoutes(DemoBank& bank);  // configuration, packages, reports
void RegisterBenchRoutes(DemoBank& bank);      // pages for benchmarks
void RegisterBrowserRoutes(DemoBank& bank);    // the bank browser's own behaviour
void RegisterPageEventRoutes(DemoBank& bank);  // console, untyped downloads, failing answers
void RegisterCacheRoutes(DemoBank& bank);      // a page reading the client's cache addresses
void RegisterPackageRoutes(DemoBank& bank);    // component and update packages
void RegisterBridgeAttackRoutes(DemoBank& bank);  // hostile pages against the bridge

}  // namespace demobank
