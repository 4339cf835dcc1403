// A test renderer module: gives every script context "sendToBrowser(name, ...)" (a native
// function that sends a process message to the browser) and "throwing()", and hands every
// message from the browser to the page's "onBrowserMessage(name, ...)".
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

#include "helper/extension_arguments.h"
#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_v8.h"
#include "include/wrapper/cef_library_loader.h"

namespace {

// Carries values both ways between page script and process messages. When a script context is
// created, EchoApp puts two functions backed by one EchoHandler on its global object; a
// sendToBrowser call packs its arguments with StoreInList and sends them to the browser process. A
// message from the browser takes the opposite path: EchoApp enters the main frame's context, turns
// the arguments into script values with ToScript and calls the page's callback. StoreInList is
// declared ahead because it and ToDictionary call each other for nested objects. The exported
// entry point loads the library first and only then starts the process with an EchoApp.
void StoreInList(CefRefPtr<CefListValue> list, size_t index, CefRefPtr<CefV8Value> value);

CefRefPtr<CefDictionaryValue> ToDictionary(CefRefPtr<CefV8Value> object) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  std::vector<CefString> keys;
  object->GetKeys(keys);
  for (const CefString& key : keys) {
    // A one-element list acts as go-between: StoreInList picks the type and writes slot 0, and the
    // resulting CefValue is moved on to the key. This keeps the choice of type in one place.
    CefRefPtr<CefListValue> holder = CefListValue::Create();
    StoreInList(holder, 0, object->GetValue(key));
    dictionary->SetValue(key, holder->GetValue(0));
  }
  return dictionary;
}

void StoreInList(CefRefPtr<CefListValue> list, size_t index, CefRefPtr<CefV8Value> value) {
  if (value->IsBool()) {
    list->SetBool(index, value->GetBoolValue());
  } else if (value->IsInt()) {
    // Ints are tested before doubles, so a number that reports both kinds travels as an int.
    list->SetInt(index, value->GetIntValue());
  } else if (value->IsDouble()) {
    list->SetDouble(index, value->GetDoubleValue());
  } else if (value->IsString()) {
    list->SetString(index, value->GetStringValue());
  } else if (value->IsArray()) {
    // Arrays must be tested before objects, since a JavaScript array is an object too; otherwise
    // [7, 8] could arrive as a dictionary with keys "0" and "1".
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    for (int i = 0; i < value->GetArrayLength(); ++i)
      StoreInList(nested, static_cast<size_t>(i), value->GetValue(i));
    list->SetList(index, nested);
  } else if (value->IsObject()) {
    list->SetDictionary(index, ToDictionary(value));
  } else {
    // Undefined and null both end here, so the browser can't tell them apart.
    list->SetNull(index);
  }
}

// The reverse of StoreInList, recursing through lists and dictionaries. It creates arrays and
// objects, so the caller must have entered a context.
CefRefPtr<CefV8Value> ToScript(CefRefPtr<CefValue> value) {
  switch (value->GetType()) {
    case VTYPE_BOOL:
      return CefV8Value::CreateBool(value->GetBool());
    case VTYPE_INT:
      return CefV8Value::CreateInt(value->GetInt());
    case VTYPE_DOUBLE:
      return CefV8Value::CreateDouble(value->GetDouble());
    case VTYPE_STRING:
      return CefV8Value::CreateString(value->GetString());
    case VTYPE_LIST: {
      CefRefPtr<CefListValue> list = value->GetList();
      CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(list->GetSize()));
      for (size_t i = 0; i < list->GetSize(); ++i)
        array->SetValue(static_cast<int>(i), ToScript(list->GetValue(i)));
      return array;
    }
    case VTYPE_DICTIONARY: {
      CefRefPtr<CefDictionaryValue> dictionary = value->GetDictionary();
      CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
      CefDictionaryValue::KeyList keys;
      dictionary->GetKeys(keys);
      for (const CefString& key : keys)
        object->SetValue(key, ToScript(dictionary->GetValue(key)), V8_PROPERTY_ATTRIBUTE_NONE);
      return object;
    }
    // Kinds without a case above, such as binary values, become null.
    default:
      return CefV8Value::CreateNull();
  }
}

class EchoHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    if (name == CefString("throwing")) {
      // Returning true with an exception set makes the script call throw.
      exception = "boom";
      return true;
    }
    if (name != CefString("sendToBrowser") || arguments.empty() || !arguments[0]->IsString())
      return false;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(arguments[0]->GetStringValue());
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    // Argument 0 became the message name, so the rest move down by one: sendToBrowser('a', 5, 'x')
    // sends message "a" with 5 at index 0 and 'x' at index 1.
    for (size_t i = 1; i < arguments.size(); ++i)
      StoreInList(list, i - 1, arguments[i]);
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    // The message leaves through the main frame, even when a child frame's script made the call.
    context->GetBrowser()->GetMainFrame()->SendProcessMessage(PID_BROWSER, message);
    retval = CefV8Value::CreateString("sent");
    return true;
  }

 private:
  IMPLEMENT_REFCOUNTING(EchoHandler);
};

class EchoApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    CefRefPtr<CefV8Value> global = context->GetGlobal();
    // Both functions share this handler, and Execute tells them apart by the name given to
    // CreateFunction, so those names must match its comparisons.
    CefRefPtr<CefV8Handler> handler = new EchoHandler();
    context->Enter();
    global->SetValue("sendToBrowser", CefV8Value::CreateFunction("sendToBrowser", handler),
                     V8_PROPERTY_ATTRIBUTE_NONE);
    global->SetValue("throwing", CefV8Value::CreateFunction("throwing", handler),
                     V8_PROPERTY_ATTRIBUTE_NONE);
    global->SetValue("frameIsMain", CefV8Value::CreateBool(frame->IsMain()),
                     V8_PROPERTY_ATTRIBUTE_NONE);
    global->SetValue("contextBrowserId", CefV8Value::CreateInt(browser->GetIdentifier()),
                     V8_PROPERTY_ATTRIBUTE_NONE);
    context->Exit();
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame>,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override {
    if (source_process != PID_BROWSER)
      return false;
    // Messages go to the main frame's context, whichever frame they came with.
    CefRefPtr<CefV8Context> context = browser->GetMainFrame()->GetV8Context();
    if (!context)
      return false;
    context->Enter();
    CefRefPtr<CefV8Value> callback = context->GetGlobal()->GetValue("onBrowserMessage");
    if (callback && callback->IsFunction()) {
      // The name comes first, then the list in order: message "a" holding 1 and 2 calls
      // onBrowserMessage('a', 1, 2).
      CefV8ValueList arguments = {CefV8Value::CreateString(message->GetName())};
      CefRefPtr<CefListValue> list = message->GetArgumentList();
      for (size_t i = 0; i < list->GetSize(); ++i)
        arguments.push_back(ToScript(list->GetValue(i)));
      callback->ExecuteFunction(nullptr, arguments);
    }
    // Reached with or without a callback, so each Enter has its Exit; a page that defines no
    // callback still counts as having handled the message.
    context->Exit();
    return true;
  }

 private:
  IMPLEMENT_REFCOUNTING(EchoApp);
};

}  // namespace

// WebKitGTK finds this function by its exact symbol name, hence the C linkage and default
// visibility.
extern "C" __attribute__((visibility("default"))) void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                               const GVariant* user_data) {
  // The statics outlast this call. The loader is never deleted, because its destructor would
  // unload the library while the process still uses it.
  static std::vector<std::string> arguments;
  static std::vector<char*> argv;
  static CefScopedLibraryLoader* loader = new CefScopedLibraryLoader();
  arguments = client::ArgumentsFromInitializationData(user_data);
  argv = client::ArgvFor(arguments);
  if (!loader->LoadInHelper())
    return;
  CefMainArgs args(static_cast<int>(arguments.size()), argv.data(), extension);
  args.web_extension_data = user_data;
  CefExecuteProcess(args, new EchoApp(), nullptr);
}
