// Events reported to the demo bank, for tests and for a person watching its output.
//   GET  /__report?event=TEXT  records TEXT (pages call it from script)
//   POST /__report             records the body
//   GET  /__events             answers every event so far, one per line
#include <cstdio>
#include <string>

#include "tools/demobank/demo_bank.h"

namespace demobank {

void DemoBank::Record(const std::string& event) {
  std::lock_guard<std::mutex> hold(lock_);
  events_.push_back(event);
  std::printf("demobank: event %s\n", event.c_str());
  std::fflush(stdout);
}

std::vector<std::string> DemoBank::Events() {
  std::lock_guard<std::mutex> hold(lock_);
  return events_;
}

namespace {

void SetText(SoupServerMessage* msg, guint status, const std::string& text) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY,
                                   text.data(), text.size());
  soup_message_headers_replace(soup_server_message_get_response_headers(msg),
                               "Access-Control-Allow-Origin", "*");
}

void HandleReport(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query,
                  gpointer data) {
  auto* bank = static_cast<DemoBank*>(data);
  std::string event;
  if (query) {
    if (auto* v = static_cast<const char*>(g_hash_table_lookup(query, "event")))
      event = v;
  }
  if (event.empty()) {
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    if (body && body->length > 0)
      event.assign(body->data, static_cast<size_t>(body->length));
  }
  if (event.empty()) {
    SetText(msg, SOUP_STATUS_BAD_REQUEST, "no event\n");
    return;
  }
  bank->Record(event);
  SetText(msg, SOUP_STATUS_OK, "ok\n");
}

void HandleEvents(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  std::string text;
  for (const auto& e : static_cast<DemoBank*>(data)->Events())
    text += e + "\n";
  SetText(msg, SOUP_STATUS_OK, text);
}

}  // namespace

void RegisterEventRoutes(DemoBank& bank) {
  soup_server_add_handler(bank.server, "/__report", HandleReport, &bank, nullptr);
  soup_server_add_handler(bank.server, "/__events", HandleEvents, &bank, nullptr);
}

}  // namespace demobank
