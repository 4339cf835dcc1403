#include "helper/my_v8_handler.h"

#include <functional>
#include <optional>
#include <string>

#include "include/base/cef_logging.h"
#include "include/cef_browser.h"
#include "include/cef_process_message.h"

namespace {

bool AllStrings(const CefV8ValueList& arguments, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!arguments[i] || !arguments[i]->IsString())
      return false;
  }
  return true;
}

void LogRefusal(cef_logging::RepeatLog* refusals,
                const std::string& kind,
                const std::function<std::string()>& first_line) {
  if (!refusals) {
    LOG(WARNING) << first_line();
    return;
  }
  if (std::optional<std::string> line = refusals->Note(kind, first_line))
    LOG(WARNING) << *line;
}

}  // namespace

bool MyV8Handler::CallerMaySend(CefRefPtr<CefV8Context> context,
                                const std::string& name,
                                const CefString& command,
                                const CefString& parameter) {
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  auto frame_text = [&] {
    return "frame " + std::to_string(frame ? frame->GetIdentifier() : int64_t{0});
  };
  // A function kept from an earlier document (or called after its frame navigated) runs
  // in a context its frame no longer shows: the frame's document is not the caller's.
  if (!frame || !context->IsValid()) {
    LogRefusal(refusals_, "Bridge: calls from documents no longer shown in " + frame_text(), [&] {
      return "Bridge: " + name + " from a document no longer shown in its frame ignored";
    });
    return false;
  }
  const Verdict& verdict = VerdictFor(context, frame);
  if (!verdict.allowed) {
    LogRefusal(refusals_, verdict.refusal_kind, [&] {
      return "Bridge: " + name + " from a frame of " + verdict.origin_text +
             " ignored: " + verdict.reason;
    });
    return false;
  }
  // A UTF-16 unit becomes at most three bytes: only a call that may be too large is
  // measured.
  const size_t limit = senders_->max_message_bytes();
  if (3 * (command.length() + parameter.length()) > limit) {
    const size_t bytes = command.ToString().size() + parameter.ToString().size();
    if (bytes > limit) {
      LogRefusal(
          refusals_,
          "Bridge: calls larger than " + std::to_string(limit) + " bytes from " + frame_text(),
          [&] {
            return "Bridge: " + name + " of " + std::to_string(bytes) +
                   " bytes ignored: larger than " + std::to_string(limit) + " bytes";
          });
      return false;
    }
  }
  return true;
}

const MyV8Handler::Verdict& MyV8Handler::VerdictFor(CefRefPtr<CefV8Context> context,
                                                    CefRefPtr<CefFrame> frame) {
  if (verdict_)
    return *verdict_;
  // Both are read from the document the frame shows, which is the context's own.
  const std::string url = frame->GetURL().ToString();
  const std::string document_origin = context->GetDocumentOrigin().ToString();
  Verdict verdict;
  verdict.allowed = senders_ && senders_->AllowsDocument(url, document_origin);
  if (!verdict.allowed) {
    const std::string frame_text = "frame " + std::to_string(frame->GetIdentifier());
    std::string origin = client::OriginOf(url);
    if (origin.empty())
      origin = "no origin";
    verdict.origin_text = origin;
    if (!senders_ || !senders_->Allows(url)) {
      verdict.refusal_kind = "Bridge: calls from " + frame_text + " of " + origin + " ignored";
      verdict.reason = "not one of the bank's origins";
    } else {
      // The bank's address, but the document does not have the bank's origin: sandboxed.
      const std::string own = document_origin.empty() ? "null" : document_origin;
      verdict.refusal_kind = "Bridge: calls from " + frame_text + " of " + origin +
                             " with the document origin " + own + " ignored";
      verdict.reason = own == "null" ? "the document's origin is opaque (a sandboxed document)"
                                     : "the document's origin is " + own + ", not its address's";
    }
  }
  verdict_ = std::move(verdict);
  return *verdict_;
}

namespace {

// Stores the waiting entry unless one with the key is there already (the first stays),
// then sends the message through the main frame of the calling context's browser.
bool StoreAndSend(client::PendingCallbackMap* pending,
                  CefRefPtr<CefV8Context> context,
                  const std::string& key_text,
                  CefRefPtr<CefProcessMessage> message,
                  CefRefPtr<CefV8Value> function) {
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  if (!browser)
    return false;
  auto [entry, stored] = pending->try_emplace({key_text, browser->GetIdentifier()},
                                              client::PendingCallback{context, function});
  // An entry whose document is no longer shown can never be answered: the new call
  // takes its place.
  if (!stored && (!entry->second.context || !entry->second.context->IsValid()))
    entry->second = client::PendingCallback{context, function};
  if (CefRefPtr<CefFrame> main_frame = browser->GetMainFrame())
    main_frame->SendProcessMessage(PID_BROWSER, message);
  return true;
}

}  // namespace

bool MyV8Handler::Execute(const CefString& name,
                          CefRefPtr<CefV8Value> /*object*/,
                          const CefV8ValueList& arguments,
                          CefRefPtr<CefV8Value>& retval,
                          CefString& /*exception*/) {
  const std::string function_name = name.ToString();
  if (function_name == "testfunc") {
    if (arguments.size() != 1 || !AllStrings(arguments, 1))
      return false;
    retval = CefV8Value::CreateString("testfunc return value " +
                                      arguments[0]->GetStringValue().ToString());
    return true;
  }
  if (function_name == "callc") {
    if (arguments.size() != 2 || !AllStrings(arguments, 2))
      return false;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const CefString command = arguments[0]->GetStringValue();
    const CefString parameter = arguments[1]->GetStringValue();
    if (!CallerMaySend(context, function_name, command, parameter))
      return true;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("callc");
    message->GetArgumentList()->SetString(0, command);
    message->GetArgumentList()->SetString(1, parameter);
    // The key's text is the word "callc", whatever the command.
    return StoreAndSend(pending_callbacks_, context, "callc", message, nullptr);
  }
  if (function_name == "asyncallc") {
    if (arguments.size() != 3 || !AllStrings(arguments, 2) || !arguments[2] ||
        !arguments[2]->IsFunction())
      return false;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const CefString command = arguments[0]->GetStringValue();
    const CefString parameter = arguments[1]->GetStringValue();
    if (!CallerMaySend(context, function_name, command, parameter))
      return true;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("asyncallc");
    message->GetArgumentList()->SetString(0, command);
    message->GetArgumentList()->SetString(1, parameter);
    return StoreAndSend(pending_callbacks_, context, command.ToString(), message, arguments[2]);
  }
  return false;
}
