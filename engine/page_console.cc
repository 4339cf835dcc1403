#include "engine/page_console.h"

#include <string>

#include "engine/process_messages.h"

namespace engine {
namespace {

constexpr char kPageConsoleKey[] = "velmora-page-console";

GVariant* TextBytes(const std::string& text) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}

std::string Text(const char* text) {
  return text ? text : "";
}

}  // namespace

PageConsole& PageConsole::For(WebKitWebPage* page) {
  auto* console = static_cast<PageConsole*>(g_object_get_data(G_OBJECT(page), kPageConsoleKey));
  if (!console) {
    console = new PageConsole(page);
    g_object_set_data_full(G_OBJECT(page), kPageConsoleKey, console,
                           [](gpointer data) { delete static_cast<PageConsole*>(data); });
  }
  return *console;
}

PageConsole::PageConsole(WebKitWebPage* page)
    : page_(page), relay_([this](const ConsoleLine& line) { Send(line); }) {
  // The page's data goes only when the page itself goes, so the handler needs no
  // disconnection of its own.
  g_signal_connect(page, "console-message-sent", G_CALLBACK(OnConsoleMessageSent), this);
}

PageConsole::~PageConsole() {
  if (task_end_source_)
    g_source_remove(task_end_source_);
}

// Texts travel whole, as bytes with their length ("(uayayu)").
void PageConsole::Send(const ConsoleLine& line) {
  GVariant* fields[] = {g_variant_new_uint32(line.level), TextBytes(line.text),
                        TextBytes(line.source), g_variant_new_uint32(line.line)};
  webkit_web_page_send_message_to_view(
      page_, webkit_user_message_new(kConsoleMessage, g_variant_new_tuple(fields, 4)), nullptr,
      nullptr, nullptr);
}

void PageConsole::ExpectEngineReport(ConsoleLine muted) {
  relay_.Expect(std::move(muted));
  // The engine words the error right after the event, in the same task; the end of the
  // task is the next turn of the main loop.
  if (!task_end_source_)
    task_end_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, OnTaskEnded, this, nullptr);
}

void PageConsole::SettleEngineReport() {
  relay_.Settle();
}

void PageConsole::OnConsoleMessageSent(WebKitWebPage*,
                                       WebKitConsoleMessage* message,
                                       gpointer self) {
  // Uncaught errors are JavaScript messages of the error level; console calls, network and
  // security messages are never an error event's.
  if (webkit_console_message_get_source(message) != WEBKIT_CONSOLE_MESSAGE_SOURCE_JAVASCRIPT ||
      webkit_console_message_get_level(message) != WEBKIT_CONSOLE_MESSAGE_LEVEL_ERROR)
    return;
  static_cast<PageConsole*>(self)->relay_.EngineError(
      {WEBKIT_CONSOLE_MESSAGE_LEVEL_ERROR, Text(webkit_console_message_get_text(message)),
       Text(webkit_console_message_get_source_id(message)),
       webkit_console_message_get_line(message)});
}

gboolean PageConsole::OnTaskEnded(gpointer self) {
  auto* console = static_cast<PageConsole*>(self);
  console->task_end_source_ = 0;
  console->relay_.Settle();
  return G_SOURCE_REMOVE;
}

}  // namespace engine
