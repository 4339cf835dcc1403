/*
 * Implements a named message with a list of arguments. Both factories refuse an empty name by
 * returning null.
 */
#include "include/cef_process_message.h"

namespace {

class ProcessMessageImpl : public CefProcessMessage {
 public:
  ProcessMessageImpl(CefString name, CefRefPtr<CefListValue> args)
      : name_(std::move(name)), args_(std::move(args)) {}

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  CefRefPtr<CefProcessMessage> Copy() override {
    // The argument list goes through its own Copy, so the two messages do not hold the same list
    // object.
    return new ProcessMessageImpl(name_, args_->Copy());
  }
  CefString GetName() override { return name_; }
  // Hands out the message's own list, so arguments are added by changing it.
  CefRefPtr<CefListValue> GetArgumentList() override { return args_; }

 private:
  const CefString name_;
  // Const fixes which list is held, not what is in it.
  const CefRefPtr<CefListValue> args_;
  IMPLEMENT_REFCOUNTING(ProcessMessageImpl);
};

}  // namespace

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  if (name.empty())
    return nullptr;
  return new ProcessMessageImpl(name, CefListValue::Create());
}

namespace cef_internal {
CefRefPtr<CefProcessMessage> CreateProcessMessage(const CefString& name,
                                                  CefRefPtr<CefListValue> arguments) {
  if (name.empty() || !arguments)
    return nullptr;
  // Takes over the given list without copying it.
  return new ProcessMessageImpl(name, std::move(arguments));
}
}  // namespace cef_internal
